# Read by cpack as it packs: the time stamp of every member of the package
# is the release date, unless the one who packs sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
endif()
