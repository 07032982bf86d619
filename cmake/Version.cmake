# One version for every shipped file, taken from project(VERSION): a header
# for the code (ORVISTO_VERSION_TEXT and its parts) and a version resource
# per binary, all written at configure time into the build's generated/.

set(ORVISTO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/OrvistoVersion.h.in
  ${ORVISTO_GENERATED_DIR}/OrvistoVersion.h @ONLY)

# orvisto_version_resource(FILE_NAME FILE_TYPE DESCRIPTION): writes
# generated/FILE_NAME.rc, the version resource of the binary FILE_NAME
# (FILE_TYPE is VFT_DLL or VFT_APP).
function(orvisto_version_resource fileName fileType description)
  get_filename_component(VERSION_INTERNAL_NAME ${fileName} NAME_WE)
  set(VERSION_FILE_NAME ${fileName})
  set(VERSION_FILE_TYPE ${fileType})
  set(VERSION_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in
    ${ORVISTO_GENERATED_DIR}/${fileName}.rc @ONLY)
endfunction()

orvisto_version_resource(Orvisto.dll VFT_DLL "Orvisto connections library")
orvisto_version_resource(KesvarMessages.dll VFT_DLL "Orvisto event message table")
orvisto_version_resource(orvisto.exe VFT_APP "Orvisto command-line host")

# orvisto_add_version_resource(TARGET FILE_NAME): compiles FILE_NAME's
# version resource into TARGET, whose code may include OrvistoVersion.h too;
# a new version rebuilds the resource.
function(orvisto_add_version_resource target fileName)
  set(rc ${ORVISTO_GENERATED_DIR}/${fileName}.rc)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${ORVISTO_GENERATED_DIR})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ORVISTO_GENERATED_DIR}/OrvistoVersion.h)
endfunction()
