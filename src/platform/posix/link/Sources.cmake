# The POSIX side of the link: the network seam's calls, serial devices through termios, the
# device list from /dev, /sys and /proc.
set(system_sources
    DeviceAccess.cpp
    DeviceHolders.cpp
    LineSettings.cpp
    NetworkSocket.cpp
    SerialDevice.cpp
    SerialIo.cpp
    SerialLine.cpp
    SerialPorts.cpp)
