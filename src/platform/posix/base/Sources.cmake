# The POSIX side of the bottom layer: the file seam and the owner rules of files root makes too.
set(system_sources
    Console.cpp
    Cp1251.cpp
    CreationMask.cpp
    FileSystem.cpp
    HomeOwner.cpp
    MessageLanguage.cpp
    SystemClock.cpp
    SystemErrorText.cpp
    UserInterrupts.cpp)
