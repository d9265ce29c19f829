// Process execution: a pex_pipeline runs child programs as a pipeline joined
// by pipes or temporary files, collects their statuses and times, and removes
// its temporary files.  Failures return a fixed text and an errno value.
#ifndef UTILITY_PEX_H
#define UTILITY_PEX_H

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Flags of pex_create.
enum
{
  PEX_TIME_CHILDREN = 0x1,
  PEX_PIPE_STAGES = 0x2,
  PEX_KEEP_TEMPS = 0x4
};

// Flags of pex_run_stage.
enum
{
  PEX_FINAL_STAGE = 0x1,
  PEX_PATH_SEARCH = 0x2,
  PEX_OUTNAME_SUFFIX = 0x4,
  PEX_ERR_TO_OUT = 0x8,
  PEX_INPUT_BINARY = 0x10,
  PEX_OUTPUT_BINARY = 0x20,
  PEX_STDERR_TO_PIPE = 0x40,
  PEX_ERROR_BINARY = 0x80,
  PEX_OUTPUT_APPEND = 0x100,
  PEX_ERROR_APPEND = 0x200
};

struct pex_child_time
{
  uint64_t user_seconds;
  uint64_t user_microseconds;
  uint64_t system_seconds;
  uint64_t system_microseconds;
};

struct pex_operations;

struct pex_pipeline
{
  int flags;
  const char *program_name;
  const char *temp_base;
  int next_input;        // 0, a pipe's read end, or -1 once complete
  char *next_input_name; // file the next stage reads, or null
  int next_input_name_owned;
  int stderr_pipe; // read end of the standard-error pipe, or -1
  int child_count;
  pid_t *children;
  int *statuses;
  pex_child_time *times;
  int children_waited;
  FILE *input_stream;
  FILE *output_reader;
  FILE *error_reader;
  int temp_count;
  char **temp_names;
  const pex_operations *ops;
  void *backend_data;
};

// The operating-system back end.
struct pex_operations
{
  int (*open_for_reading) (pex_pipeline *, const char *name, int binary);
  int (*open_for_writing) (pex_pipeline *, const char *name, int binary,
                           int append);
  pid_t (*spawn_child) (pex_pipeline *, int flags, const char *executable,
                        char *const *argv, char *const *env, int in, int out,
                        int err, int close_in_child, const char **message,
                        int *error_number);
  int (*close_descriptor) (pex_pipeline *, int fd);
  int (*wait_for_child) (pex_pipeline *, pid_t pid, int *status,
                         pex_child_time *time, int done, const char **message,
                         int *error_number);
  int (*make_pipe) (pex_pipeline *, int *fds, int binary);
  FILE *(*stream_for_reading) (pex_pipeline *, int fd, int binary);
  FILE *(*stream_for_writing) (pex_pipeline *, int fd, int binary);
  void (*release_backend) (pex_pipeline *);
};

extern const pex_operations posix_pex_operations;

pex_pipeline *pex_create (int flags, const char *program_name,
                          const char *temp_base);
pex_pipeline *pex_create_with_operations (int flags, const char *program_name,
                                          const char *temp_base,
                                          const pex_operations *ops);

// Starts one stage.  Null on success; otherwise the failure text, with *ERR
// set to an error number (0 when none applies).
const char *pex_run_stage (pex_pipeline *pipeline, int flags,
                           const char *executable, char *const *argv,
                           const char *output_name, const char *error_name,
                           int *err);
const char *pex_run_stage_with_environment (pex_pipeline *pipeline, int flags,
                                            const char *executable,
                                            char *const *argv, char *const *env,
                                            const char *output_name,
                                            const char *error_name, int *err);

// Raw wait statuses of the first N children (extra entries 0); 1 on success.
int pex_get_status (pex_pipeline *pipeline, int n, int *statuses);
// Times of the first N children; 0 without PEX_TIME_CHILDREN.
int pex_get_child_times (pex_pipeline *pipeline, int n, pex_child_time *times);
void pex_destroy (pex_pipeline *pipeline);

FILE *pex_open_input_stream (pex_pipeline *pipeline, int flags,
                             const char *name);
FILE *pex_open_input_pipe (pex_pipeline *pipeline, int binary);
FILE *pex_open_output_reader (pex_pipeline *pipeline, int binary);
FILE *pex_open_error_reader (pex_pipeline *pipeline, int binary);

// The output name of a file-joined stage (see pex_run_stage); null when no
// temporary file could be made.  *MADE tells whether the result is new
// memory; *EXCLUSIVE that the file must be created exclusively.
char *pex_stage_output_name (pex_pipeline *pipeline, int flags,
                             const char *name, int *made, int *exclusive);

#endif
