target_sources(CorvaneCoreServices PRIVATE
  Rest/CorvaneRestApiServices.cpp
  Rest/CorvaneRestApiServices.h
  Rest/CorvaneRestApiServicesOperations.cpp
  Rest/DispositionFileName.cpp
  Rest/DispositionFileName.h
  Rest/DocumentDownload.cpp
  Rest/DocumentDownload.h
  Rest/ExportedDownload.cpp
  Rest/ExportedDownload.h
  Rest/RestApiFactory.cpp
  Rest/RestApiFactory.h
  Rest/RestApiProtocol.h
  Rest/StoredDocument.cpp
  Rest/StoredDocument.h
  Rest/StoredDocumentName.cpp
  Rest/StoredDocumentName.h
)
