# Obstacks and the chunk pool, the vector and hash tables, merge sort, MD5.
list(APPEND TOVRA_FOUNDATION_SOURCES
  utility/obstack.cc
  utility/generic-hash-table.cc
  utility/md5.cc
  tovra/chunk-pool.cc
  tovra/vec.cc
  tovra/hash-table.cc
  tovra/sort.cc
  tovra/mem-stats.cc)
