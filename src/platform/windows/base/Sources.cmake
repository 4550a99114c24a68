# The Windows side of the bottom layer.
set(system_sources
    ComPortName.cpp
    Cp1251.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp
    WideText.cpp
    WindowsError.cpp)
