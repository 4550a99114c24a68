# The POSIX side of the files: the safe save by a walk of descriptors, the lock, the folders.
set(system_sources
    FileContent.cpp
    FileOwnership.cpp
    FileQueries.cpp
    NewFile.cpp
    SafeFile.cpp
    SettingsLock.cpp
    TargetWalk.cpp
    TemporaryFile.cpp
    UserFolders.cpp)
