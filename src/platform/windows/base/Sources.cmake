# The Windows side of the bottom layer.
set(system_sources
    Cp1251.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp
    WideText.cpp
    Win32Files.cpp
    WindowsError.cpp)
