# The Windows side of the files: the safe save by ReplaceFileW, the lock, the user's folders.
set(system_sources
    FileContent.cpp
    FileQueries.cpp
    NewFile.cpp
    SafeFile.cpp
    SettingsLock.cpp
    TemporaryFile.cpp
    UserFolders.cpp)
# SHGetKnownFolderPath, CoTaskMemFree for what it gives, and the folders' ids (uuid).
set(system_libraries shell32 ole32 uuid)
