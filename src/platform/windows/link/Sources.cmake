#The Windows side of the link : COM ports through Win32(overlapped transfers), the port list
#from the registry and the device set - up.
set(system_sources LineSettings.cpp SerialDevice.cpp SerialLine.cpp SerialPorts.cpp)
    set(system_libraries setupapi advapi32)
