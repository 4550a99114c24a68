# The Windows side of the bottom layer.
set(system_sources
    WideText.cpp
    Win32Files.cpp
    WindowsError.cpp)
