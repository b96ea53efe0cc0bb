target_sources(CorvaneCoreServices PRIVATE
  Foundation/Constants.cpp
  Foundation/Constants.h
  Foundation/EmailMetaData.cpp
  Foundation/EmailMetaData.h
  Foundation/Enumerations.cpp
  Foundation/Enumerations.h
  Foundation/Localization.cpp
  Foundation/Localization.h
  Foundation/ProfileAttributeID.cpp
  Foundation/ProfileAttributeID.h
  Foundation/RawValue.h
  Foundation/SessionStateSource.cpp
  Foundation/SessionStateSource.h
)
