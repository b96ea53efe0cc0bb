target_sources(CorvaneCoreServices PRIVATE
  Foundation/Security.cpp
  Foundation/Security.h
)
