list(APPEND TOVRA_FOUNDATION_SOURCES
  utility/checked-alloc.cc
  utility/check.cc
  utility/diagnostic-notice.cc
  utility/char-class.cc
  utility/strings.cc
  utility/temp-file.cc
  utility/pex.cc
  utility/file-names.cc
  utility/whole-file.cc
  utility/hyrb.cc
  tovra/hooks.cc
)
