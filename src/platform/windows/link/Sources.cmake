# The Windows side of the link: Winsock 2 for the network lines.
set(system_sources
    NameService.cpp
    NetworkSocket.cpp)
set(system_libraries ws2_32)
