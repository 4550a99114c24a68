# The POSIX side of the protocol layer: the advice's look at the machine (rights, holders).
set(system_sources
    DeviceAdvice.cpp)
