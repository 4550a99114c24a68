# The POSIX side of the link.
set(system_sources
    LogFile.cpp
    LogFolderCheck.cpp
    NetworkSocket.cpp)
