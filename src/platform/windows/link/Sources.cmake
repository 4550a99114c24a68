# The Windows side of the link: the link log's file, and Winsock 2 for the network lines.
set(system_sources
    LogFile.cpp
    LogFolderCheck.cpp
    NameService.cpp
    NetworkSocket.cpp)
set(system_libraries ws2_32)
