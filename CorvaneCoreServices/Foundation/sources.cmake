target_sources(CorvaneCoreServices PRIVATE
  Foundation/Log.cpp
  Foundation/Log.h
)
