# The Windows side of the protocol layer: the advice's look at the machine.
set(system_sources
    DeviceAdvice.cpp)
