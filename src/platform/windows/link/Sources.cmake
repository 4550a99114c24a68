# The Windows side of the link: Winsock 2 for the network lines; COM ports through Win32
# (overlapped transfers), their list from the registry and the device set-up.
set(system_sources
    LineSettings.cpp
    NameService.cpp
    NetworkSocket.cpp
    SerialDevice.cpp
    SerialLine.cpp
    SerialPorts.cpp)
set(system_libraries ws2_32 setupapi advapi32)
