# The POSIX side of the bottom layer: the file seam and the owner rules of files root makes too,
# the console, interrupts, code pages, the clock and the default device of a port number.
set(system_sources
    Console.cpp
    Cp1251.cpp
    CreationMask.cpp
    DefaultPortDevice.cpp
    FileSystem.cpp
    HomeOwner.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp
    UserInterrupts.cpp)
