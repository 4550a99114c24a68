# The POSIX side of the bottom layer.
set(system_sources
    DefaultPortDevice.cpp)
