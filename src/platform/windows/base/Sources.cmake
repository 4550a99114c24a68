# The Windows side of the bottom layer.
set(system_sources
    Console.cpp
    UserInterrupts.cpp
    WideText.cpp
    WindowsError.cpp)
