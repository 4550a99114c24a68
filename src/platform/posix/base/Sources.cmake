# The POSIX side of the bottom layer.
set(system_sources
    Cp1251.cpp
    DefaultPortDevice.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp)
