# The Windows side of the bottom layer.
set(system_sources
    ComPortName.cpp
    WideText.cpp
    WindowsError.cpp)
