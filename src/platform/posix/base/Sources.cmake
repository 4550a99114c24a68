# The POSIX side of the bottom layer: the file seam and the owner rules of files made by root.
set(system_sources
    CreationMask.cpp
    FileSystem.cpp
    HomeOwner.cpp)
