# The POSIX side of the link: the link log's file, the network seam's calls, serial devices
# through termios, the device list from /dev, /sys and /proc.
set(system_sources
    DeviceAccess.cpp
    DeviceHolders.cpp
    LineSettings.cpp
    LogFile.cpp
    LogFolderCheck.cpp
    NetworkSocket.cpp
    SerialDevice.cpp
    SerialIo.cpp
    SerialLine.cpp
    SerialPorts.cpp)
