target_sources(CorvaneCoreServices PRIVATE
  Foundation/DebugDescription.cpp
  Foundation/DebugDescription.h
  Foundation/Log.cpp
  Foundation/Log.h
)
