# The POSIX side of the bottom layer.
set(system_sources
    Console.cpp
    UserInterrupts.cpp)
