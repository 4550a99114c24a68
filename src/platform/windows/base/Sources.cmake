# The Windows side of the bottom layer.
set(system_sources
    ComPortName.cpp
    Console.cpp
    Cp1251.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp
    UserInterrupts.cpp
    WideText.cpp
    Win32Files.cpp
    WindowsError.cpp)
