list(APPEND TOVRA_BACKTRACE_SOURCES backtrace/state-placeholder.cc)
