# The Windows side of the link: the link log's file; Winsock 2 for the network lines; COM ports
# through Win32 (overlapped transfers), their list from the registry and the device set-up.
set(system_sources
    LineSettings.cpp
    LogFile.cpp
    LogFolderCheck.cpp
    NameService.cpp
    NetworkSocket.cpp
    SerialDevice.cpp
    SerialLine.cpp
    SerialPorts.cpp)
set(system_libraries ws2_32 setupapi advapi32)
