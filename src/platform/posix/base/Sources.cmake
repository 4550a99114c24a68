# The POSIX side of the bottom layer.
set(system_sources
    Console.cpp
    Cp1251.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp
    UserInterrupts.cpp)
