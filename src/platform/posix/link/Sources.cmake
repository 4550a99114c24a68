# The POSIX side of the link.
set(system_sources
    NetworkSocket.cpp)
