# The POSIX side of the link: serial devices through termios, the device list from /dev, /sys
# and /proc.
set(system_sources
    DeviceAccess.cpp
    DeviceHolders.cpp
    LineSettings.cpp
    SerialDevice.cpp
    SerialIo.cpp
    SerialLine.cpp
    SerialPorts.cpp)
