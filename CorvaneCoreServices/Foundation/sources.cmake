target_sources(CorvaneCoreServices PRIVATE
  Foundation/ExtendDate.cpp
  Foundation/ExtendDate.h
  Foundation/ExtendDictionary.cpp
  Foundation/ExtendDictionary.h
  Foundation/ExtendStream.cpp
  Foundation/ExtendStream.h
  Foundation/ExtendString.cpp
  Foundation/ExtendString.h
  Foundation/Security.cpp
  Foundation/Security.h
)
