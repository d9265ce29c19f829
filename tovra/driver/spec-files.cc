// The built-in specs and compilers table, spec files (%include,
// %include_noerr, %rename, named blocks and compiler rows), and the spec
// set-up sequence that runs before any input is compiled.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/obstack.h"
#include "utility/strings.h"

// ---------------------------------------------------------------------
// The built-in spec texts.  Everything the children get from the driver by
// default is written here.

// The C preprocessor proper's own options (also used by the compilers
// proper, which preprocess themselves).
#define CPP_UNIQUE_OPTIONS                                                     \
  "%{!Q:-quiet} %{nostdinc*} %{C} %{CC} %{v} %@{I*&F*} %{P} %I"                \
  " %{MD:-MD %{!o:%b.d}%{o*:%.d%*}}"                                           \
  " %{MMD:-MMD %{!o:%b.d}%{o*:%.d%*}}"                                         \
  " %{M} %{MM} %{MF*} %{MG} %{MP} %{MQ*} %{MT*} %{Mmodules}"                   \
  " %{Mno-modules}"                                                            \
  " %{!E:%{!M:%{!MM:%{!MT:%{!MQ:%{MD|MMD:%{o*:-MQ %*}}}}}}}"                   \
  " %{remap} %{%:debug-level-gt(2):-dD}"                                       \
  " %{fplugin*:%:find-plugindir()} %{H} %C %{D*&U*&A*} %{i*} %Z %i"            \
  " %{E|M|MM:%W{o*}}"                                                          \
  " %{fdeps-format=*:%{!fdeps-file=*:-fdeps-file=%:join(%{!o:%b.ddi}"          \
  "%{o*:%.ddi%*})}}"                                                           \
  " %{fdeps-format=*:%{!fdeps-target=*:-fdeps-target=%:join(%{!o:%b.o}"        \
  "%{o*:%*})}}"

// Options every compiler proper receives.
#define PRAXC_OPTIONS                                                          \
  "%{pg:%{fomit-frame-pointer:%e-pg and -fomit-frame-pointer are "             \
  "incompatible}}"                                                             \
  " %{fplugin*:%:find-plugindir()} %1 %{!Q:-quiet} %(cpp_debug_options)"       \
  " %{m*} %{aux-info*} %{g*} %{O*} %{W*&pedantic*} %{w}"                       \
  " %{std*&ansi&trigraphs} %{v:-version} %{pg:-p} %{f*} %{undef}"              \
  " %{Qn:-fno-ident} %{-help:--help} %{-target-help:--target-help}"            \
  " %{-version:--version} %{-help=*:--help=%*}"                                \
  " %{!fsyntax-only:%{S:%W{o*}%{!o*:-o %w%b.s}}} %{fsyntax-only:-o %j}"        \
  " %{-param*}"                                                                \
  " %{coverage:-fprofile-arcs -ftest-coverage}"                                \
  " %{fprofile-arcs|fprofile-generate*|coverage:"                              \
  "%{!fprofile-update=single:%{pthread:-fprofile-update=prefer-atomic}}}"

// With -gsplit-dwarf, two objcopy commands follow the assembly, each on its own line. The first
// copies the object's split debug sections into %b.dwo; the second strips them from the object.
// Under -c the object is the -o file or %w%b%O, otherwise %U%O.
#define ASM_FINAL                                                              \
  "%{gsplit-dwarf:\n"                                                          \
  " objcopy --extract-dwo %{c:%{o*:%*}%{!o*:%w%b%O}}%{!c:%U%O} %b.dwo\n"       \
  " objcopy --strip-dwo %{c:%{o*:%*}%{!o*:%w%b%O}}%{!c:%U%O}\n}"

// Options for the assembler. -gz and -gz=zlib both ask for zlib compression of debug sections.
// Under -c the object goes to the -o file or to %w%b%O; otherwise it goes to a name built from
// %d%w%u%O.
#define ASM_OPTIONS                                                            \
  "%{-target-help:%:print-asm-header()} %{v} %{w:-W} %{I*}"                    \
  " %(asm_debug_option)"                                                       \
  " %{gz|gz=zlib:--compress-debug-sections=zlib}"                              \
  " %{gz=none:--compress-debug-sections=none}"                                 \
  " %{gz=zstd:--compress-debug-sections=zstd}"                                 \
  " %a %Y %{c:%W{o*}%{!o*:-o %w%b%O}}%{!c:-o %d%w%u%O}"

// Options for the linker. -p only adds a note suggesting -pg. -shared gives -Bshareable with the
// -h and -soname options. A non-static link turns -rdynamic into -export-dynamic, and a
// non-static, non-shared link also names the dynamic linker. -mbig-endian and -mlittle-endian
// become -EB and -EL.
#define LINK_SPEC                                                              \
  "%{p:%nconsider using '-pg' instead of '-p' with gprof(1)}"                  \
  " %{v:-V} %{assert*} %{R*} %{rpath*} %{defsym*}"                             \
  " %{shared:-Bshareable %{h*} %{soname*}} %{symbolic:-Bsymbolic}"             \
  " %{static:-Bstatic}"                                                        \
  " %{!static:%{rdynamic:-export-dynamic}"                                     \
  " %{!shared:-dynamic-linker /libexec/ld-elf.so.1}}"                          \
  " -X -maarch64fbsd %{mbig-endian:-EB} %{mlittle-endian:-EL}"                 \
  " %{mfix-cortex-a53-835769:--fix-cortex-a53-835769}"                         \
  " %{mfix-cortex-a53-843419:--fix-cortex-a53-843419}"

// The C library choice. A non-shared -pg link takes the profiled -lc_p, and -lpthread_p with
// -pthread. Every other link takes -lc, preceded by -lpthread when -pthread is given.
#define LIB_SPEC                                                               \
  "%{!shared:%{pg:%{pthread:-lpthread_p} -lc_p}"                               \
  "%{!pg:%{pthread:-lpthread} -lc}}"                                           \
  "%{shared:%{pthread:-lpthread} -lc}"

// In a braced group the first alternative whose condition holds wins. So a non-shared link with
// -pg, -p or -profile starts with gcrt1.o, one with -pie starts with Scrt1.o, and any other
// non-shared link starts with crt1.o; -shared gives none of these. crti.o follows in every case,
// then crtbeginT.o for -static, crtbeginS.o for -shared or -pie, and crtbegin.o otherwise.
#define STARTFILE_SPEC                                                         \
  "%{!shared:%{pg|p|profile:gcrt1.o%s;pie:Scrt1.o%s;:crt1.o%s}}"               \
  " crti.o%s %{static:crtbeginT.o%s;shared|pie:crtbeginS.o%s;"                 \
  ":crtbegin.o%s}"

// -posix adds -D_POSIX_SOURCE after the expansions of cpp_cpu and cpp_arch.
#define CPP_SPEC "%(cpp_cpu) \t%(cpp_arch) \t%{posix:-D_POSIX_SOURCE}"

// Passes endianness, -march and -mabi to the assembler. %(asm_cpu_spec) is the extra entry that
// chain_static_specs links after the table.
const char *asm_spec
  = "%{mbig-endian:-EB} %{mlittle-endian:-EL} %{march=*:-march=%*} "
    "%(asm_cpu_spec)%{mabi=*:-mabi=%*}";
static const char *asm_debug_spec
  = "%{g*:%{%:debug-level-gt(0):}} %{ffile-prefix-map=*:--debug-prefix-map"
    " %*} %{fdebug-prefix-map=*:--debug-prefix-map %*}";
// Picks the DWARF option for the assembler only when a -g option gives a debug level above 0. A
// DWARF version above 4 gives --gdwarf-5, above 3 gives --gdwarf-4, above 2 gives --gdwarf-3, and
// any other version gives --gdwarf2.
static const char *asm_debug_option_spec
  = "%{g*:%{%:debug-level-gt(0):%{%:dwarf-version-gt(4):--gdwarf-5 ;"
    "%:dwarf-version-gt(3):--gdwarf-4 ;%:dwarf-version-gt(2):--gdwarf-3 ;"
    ":--gdwarf2 }}}";
const char *asm_final_spec = ASM_FINAL;
static const char *asm_options_spec = ASM_OPTIONS;
// Unless -fwpa* is given, the compiler's assembly goes through %|.s to as, which runs as a second
// command on the following line. With -S no assembler runs. -fcompare-debug or -fdump-final-insns
// adds what compare-debug-dump-opt gives.
static const char *invoke_as_spec
  = "%{!fwpa*:   %{fcompare-debug=*|fdump-final-insns=*:"
    "%:compare-debug-dump-opt()}   %{!S:-o %|.s |\n as %(asm_options) %m.s"
    " %A }  }";
const char *cpp_spec = CPP_SPEC;
// Options of a separate preprocessor run. Any -g above level 0 adds -fworking-directory unless
// -fno-working-directory is given. -save-temps adds -fpch-preprocess.
static const char *cpp_options_spec
  = "%(cpp_unique_options) %1 %{m*} %{std*&ansi&trigraphs} "
    "%{W*&pedantic*} %{w} %{f*} %{g*:%{%:debug-level-gt(0):%{g*} "
    "%{!fno-working-directory:-fworking-directory}}} %{O*} %{undef} "
    "%{save-temps*:-fpch-preprocess}";
// -dumpdir, -dumpbase and -dumpbase-ext are named with %< before the -d options and the dumps
// function are expanded.
static const char *cpp_debug_options_spec
  = "%<dumpdir %<dumpbase %<dumpbase-ext %{d*} %:dumps()";
static const char *cpp_unique_options_spec = CPP_UNIQUE_OPTIONS;
// Preprocessing runs praxc -E; -traditional or -traditional-cpp becomes -traditional-cpp.
static const char *trad_capable_cpp_spec
  = "praxc -E %{traditional|traditional-cpp:-traditional-cpp}";
const char *praxc_spec = "";
static const char *praxc_options_spec = PRAXC_OPTIONS;
const char *praxcxx_spec = "";
// %G is given before %L and, unless -nolibc, again after it.
static const char *link_tovra_c_sequence_spec = "%G %{!nolibc:%L %G}";
// Any of the four -fstack-protector forms links -lguardvex_nonshared.
static const char *link_guardvex_spec
  = "%{fstack-protector|fstack-protector-all|fstack-protector-strong|"
    "fstack-protector-explicit:-lguardvex_nonshared}";
// With -Ofast, -ffast-math or -funsafe-math-optimizations, a non-shared link adds crtfastmath.o.
// Then comes crtendS.o for -shared or -pie, or crtend.o otherwise, and crtn.o comes last.
const char *endfile_spec
  = "%{Ofast|ffast-math|funsafe-math-optimizations:%{!shared:"
    "crtfastmath.o%s}} %{shared|pie:crtendS.o%s;:crtend.o%s} crtn.o%s";
const char *link_spec = LINK_SPEC;
const char *lib_spec = LIB_SPEC;
static const char *link_parvex_spec = "";
const char *libtovra_spec = "-ltovra";
const char *startfile_spec = STARTFILE_SPEC;
// Only the first byte is tested. A '0' makes prepare_specs add the md exec prefix and makes
// add_startfile_prefixes add the standard native prefixes.
const char *cross_compile_spec = "0";
const char *version_spec = "";
const char *multilib_spec = ". ;";
// The same -mabi=lp64 that apply_builtin_self_specs adds when no -mabi is given.
const char *multilib_defaults_spec = "mabi=lp64";
static const char *multilib_extra_spec = "";
const char *multilib_matches_spec = "";
const char *multilib_exclusions_spec = "";
static const char *multilib_options_spec = "";
const char *multilib_reuse_spec = "";
// What %(linker) expands to at the head of the link command.
const char *linker_spec = "binderix2";
static const char *linker_plugin_file_spec = "";
const char *wporelay_spec = "";
static const char *lto_tovra_spec = "";
static const char *post_link_spec = "";
static const char *link_libtovra_spec = "%D";
const char *md_exec_prefix_spec = "";
const char *md_startfile_prefix_spec = "";
const char *md_startfile_prefix_1_spec = "";
const char *startfile_prefix_spec = "";
// settle_sysroot_specs puts %(sysroot_spec) before the link spec only when a system root is set.
static const char *sysroot_spec = "--sysroot=%R";
const char *sysroot_suffix_spec = "";
const char *sysroot_hdrs_suffix_spec = "";
static const char *self_spec = "";

// Not a row of static_specs. chain_static_specs links it after the last row as "asm_cpu_spec",
// where -mcpu=X reaches the assembler as -march= followed by what rewrite_mcpu gives for X.
static const char asm_cpu_spec_value[]
  = " %{mcpu=*:-march=%:rewrite_mcpu(%{mcpu=*:%*})}";

// The link command: the linker wrapper with the link-time-optimisation
// plug-in and its options, the target's link options, the start files,
// the library directories, the objects and libraries in command-line
// order, the default libraries and the end files.  Nothing is linked when
// the run stops before linking.
#define LINK_PLUGIN_SPEC                                                       \
  "%{!fno-use-linker-plugin:-plugin %(linker_plugin_file)"                     \
  " -plugin-opt=%(wporelay) -plugin-opt=-fresolution=%u.res"                   \
  " %{flto=*:-plugin-opt=-fwpo-jobs=%*}"                                       \
  " %{!nostdlib:%{!nodefaultlibs:%:pass-through-libs(%G %L %G)}}}"
// Each of -fsyntax-only, -c, -M, -MM, -E and -S empties the whole command through the nested
// negations. -pie is passed only when given without -static, -shared or -r, because for those
// three the empty first alternative wins. With -flto the -fcompare-debug switches are removed. The
// newline ends the link, and %(post_link) starts a separate command.
const char *builtin_link_command_spec
  = "%{!fsyntax-only:%{!c:%{!M:%{!MM:%{!E:%{!S:"
    "%(linker) " LINK_PLUGIN_SPEC " %{flto|flto=*:%<fcompare-debug*}"
    " %{flto} %{fno-lto} %{flto=*} %l"
    " %{static|shared|r:;pie:-pie} %{fuse-ld=*:-fuse-ld=%*} %X %{o*}"
    " %{e*} %{N} %{n} %{r} %{s} %{t} %{u*} %{z} %{Z}"
    " %{!nostdlib:%{!r:%{!nostartfiles:%S}}} %@{L*} %(link_libtovra) %o"
    " %(link_guardvex) %(link_parvex)"
    " %{!nostdlib:%{!r:%{!nodefaultlibs:%(link_tovra_c_sequence)}}}"
    " %{!nostdlib:%{!r:%{!nostartfiles:%E}}} %{T*}\n%(post_link) }}}}}}";
// Points at the built-in text until a spec file's "*link_command" block or unnamed block replaces
// it. reset_spec_file_state frees any other value and points it back at the built-in text.
const char *link_command_spec = builtin_link_command_spec;

// Set by settle_sysroot_specs to a copy of the single word its spec expands to. It stays null when
// the spec is empty or skipped, or when the expansion gives no word.
const char *sysroot_suffix;
const char *sysroot_headers_suffix;

// One static_specs row. The name's length is counted at compile time as sizeof less the
// terminating null, so "asm" gives 3. The row holds the variable's address, so define_spec and
// set_static_spec rewrite the variable itself, and code that reads the variable sees the new text.
#define STATIC_SPEC(NAME, VAR)                                                 \
  {                                                                            \
    NAME, nullptr, &VAR, nullptr, sizeof (NAME) - 1, false, false, nullptr     \
  }

// This order becomes the order of spec_chain after chain_static_specs. print_all_specs prints the
// rows in it, after the specs that a spec file defined.
static spec_entry static_specs[] = {
  STATIC_SPEC ("asm", asm_spec),
  STATIC_SPEC ("asm_debug", asm_debug_spec),
  STATIC_SPEC ("asm_debug_option", asm_debug_option_spec),
  STATIC_SPEC ("asm_final", asm_final_spec),
  STATIC_SPEC ("asm_options", asm_options_spec),
  STATIC_SPEC ("invoke_as", invoke_as_spec),
  STATIC_SPEC ("cpp", cpp_spec),
  STATIC_SPEC ("cpp_options", cpp_options_spec),
  STATIC_SPEC ("cpp_debug_options", cpp_debug_options_spec),
  STATIC_SPEC ("cpp_unique_options", cpp_unique_options_spec),
  STATIC_SPEC ("trad_capable_cpp", trad_capable_cpp_spec),
  STATIC_SPEC ("praxc", praxc_spec),
  STATIC_SPEC ("praxc_options", praxc_options_spec),
  STATIC_SPEC ("praxcxx", praxcxx_spec),
  STATIC_SPEC ("link_tovra_c_sequence", link_tovra_c_sequence_spec),
  STATIC_SPEC ("link_guardvex", link_guardvex_spec),
  STATIC_SPEC ("endfile", endfile_spec),
  STATIC_SPEC ("link", link_spec),
  STATIC_SPEC ("lib", lib_spec),
  STATIC_SPEC ("link_parvex", link_parvex_spec),
  STATIC_SPEC ("libtovra", libtovra_spec),
  STATIC_SPEC ("startfile", startfile_spec),
  STATIC_SPEC ("cross_compile", cross_compile_spec),
  STATIC_SPEC ("version", version_spec),
  STATIC_SPEC ("multilib", multilib_spec),
  STATIC_SPEC ("multilib_defaults", multilib_defaults_spec),
  STATIC_SPEC ("multilib_extra", multilib_extra_spec),
  STATIC_SPEC ("multilib_matches", multilib_matches_spec),
  STATIC_SPEC ("multilib_exclusions", multilib_exclusions_spec),
  STATIC_SPEC ("multilib_options", multilib_options_spec),
  STATIC_SPEC ("multilib_reuse", multilib_reuse_spec),
  STATIC_SPEC ("linker", linker_spec),
  STATIC_SPEC ("linker_plugin_file", linker_plugin_file_spec),
  STATIC_SPEC ("wporelay", wporelay_spec),
  STATIC_SPEC ("lto_tovra", lto_tovra_spec),
  STATIC_SPEC ("post_link", post_link_spec),
  STATIC_SPEC ("link_libtovra", link_libtovra_spec),
  STATIC_SPEC ("md_exec_prefix", md_exec_prefix_spec),
  STATIC_SPEC ("md_startfile_prefix", md_startfile_prefix_spec),
  STATIC_SPEC ("md_startfile_prefix_1", md_startfile_prefix_1_spec),
  STATIC_SPEC ("startfile_prefix_spec", startfile_prefix_spec),
  STATIC_SPEC ("sysroot_spec", sysroot_spec),
  STATIC_SPEC ("sysroot_suffix_spec", sysroot_suffix_spec),
  STATIC_SPEC ("sysroot_hdrs_suffix_spec", sysroot_hdrs_suffix_spec),
  STATIC_SPEC ("self_spec", self_spec),
};
// The static_assert keeps this count at 45; adding a row means changing both.
static const int static_spec_count
  = (int) (sizeof static_specs / sizeof static_specs[0]);
static_assert (sizeof static_specs / sizeof static_specs[0] == 45,
               "the static spec table has 45 rows");

// Filled in by chain_static_specs. reset_spec_file_state clears it, so the next chaining fills it
// again.
static spec_entry extra_asm_cpu_spec;
// Head of the lookup list. Specs created by define_spec are pushed in front of static_specs[0],
// and reset_spec_file_state relies on that order when freeing them.
spec_entry *spec_chain;

// Records the built-in values before main runs.
static struct static_spec_defaults
{
  // Runs during dynamic initialization, when the variables already hold their constant initial
  // values. These defaults are what reset_spec_file_state writes back.
  static_spec_defaults ()
  {
    for (int i = 0; i < static_spec_count; i++)
      static_specs[i].default_value = *static_specs[i].value_ref;
  }
} record_static_spec_defaults;

// ---------------------------------------------------------------------
// The compilers table.

#define C_LIKE(COMPILER, EXTRA, TRAD_ERROR)                                    \
  "%{E|M|MM:%(trad_capable_cpp) %(cpp_options) %(cpp_debug_options)}"          \
  " %{!E:%{!M:%{!MM:" TRAD_ERROR                                               \
  " %{save-temps*|traditional-cpp|no-integrated-cpp:"                          \
  "%(trad_capable_cpp) %(cpp_options) -o %{save-temps*:%b.i}"                  \
  "%{!save-temps*:%g.i} \n " COMPILER " -fpreprocessed"                        \
  " %{save-temps*:%b.i}%{!save-temps*:%g.i} %(praxc_options) " EXTRA "}"       \
  " %{!save-temps*:%{!traditional-cpp:%{!no-integrated-cpp:" COMPILER          \
  " %(cpp_unique_options) %(praxc_options) " EXTRA "}}}"

// C_LIKE leaves its %{!E:%{!M:%{!MM: groups open, and the final "}}}}" closes the -fsyntax-only
// group and those three. With -save-temps, -traditional-cpp or -no-integrated-cpp, the source is
// first preprocessed into %b.i or %g.i, then compiled with -fpreprocessed by a second command.
// Otherwise one praxc run does both. -traditional without -E is an error.
#define C_SPEC                                                                 \
  C_LIKE ("praxc", "",                                                         \
          "%{traditional:%eORMEL C no longer supports -traditional "           \
          "without -E}")                                                       \
  " %{!fsyntax-only:%(invoke_as)}}}}"

// The same compile for a C header, which gives a precompiled header. Without -o it is written to
// %w%i.zph, unless -fdump-ada-spec* is given; with -o it is written to that name. Unless -S is
// given, the assembly goes to %g.s and %V follows.
#define C_HEADER_SPEC                                                          \
  C_LIKE ("praxc", "", "")                                                     \
  " %{!fsyntax-only:%{!S:-o %g.s} %{!o*:%{!fdump-ada-spec*:--output-pch"       \
  " %w%i.zph}}%W{o*:--output-pch %w%*}%{!S:%V}}}}}"

// Placed inside the !E, !M and !MM groups, so -E with -traditional-cpp still preprocesses without
// this error.
#define OBJC_TRAD                                                              \
  "%{traditional|traditional-cpp:%eORMEL Objective C no longer supports "      \
  "traditional compilation}"

// Objective-C goes through praxoc, with the two extra options given to every compile.
#define OBJC_SPEC                                                              \
  C_LIKE ("praxoc", "%{print-objc-runtime-info} %{gen-decls}", OBJC_TRAD)      \
  " %{!fsyntax-only:%(invoke_as)}}}}"

#define OBJC_HEADER_SPEC                                                       \
  C_LIKE ("praxoc", "%{print-objc-runtime-info} %{gen-decls}", OBJC_TRAD)      \
  " %{!fsyntax-only:-o %g.s %{!o*:--output-pch %w%i.zph}"                      \
  "%W{o*:--output-pch %w%*}}%V}}}"

// Unlike C_LIKE, this closes all its groups. With -save-temps or -no-integrated-cpp, praxcxx -E
// writes %b.ii or %g.ii, and a second praxcxx run reads it with -fpreprocessed. Otherwise one run
// gets cpp_unique_options. %2 is given to both the preprocessing and the compile.
#define CXX_LIKE(MODULE_HEADER, OUTPUT)                                        \
  "%{E|M|MM:praxcxx -E %(cpp_options) %2 %(cpp_debug_options)}"                \
  " %{!E:%{!M:%{!MM:"                                                          \
  "%{save-temps*|no-integrated-cpp:praxcxx -E %(cpp_options) %2"               \
  " -o %{save-temps*:%b.ii}%{!save-temps*:%g.ii} \n}"                          \
  " praxcxx %{save-temps*|no-integrated-cpp:-fpreprocessed"                    \
  " %{save-temps*:%b.ii}%{!save-temps*:%g.ii}}"                                \
  " %{!save-temps*:%{!no-integrated-cpp:%(cpp_unique_options)}}"               \
  " " MODULE_HEADER " %(praxc_options) %2 " OUTPUT "}}}"

// -fmodule-only writes the assembly to %g.s, adds %V and leaves out the assembler. Without it, and
// without -fsyntax-only, invoke_as runs.
#define CXX_OUTPUT                                                             \
  "%{fmodule-only:-o %g.s%V}"                                                  \
  " %{!fsyntax-only:%{!fmodule-only:%(invoke_as)}}"

// A header compiles to a precompiled header named after the input, or after the -o file. Unless -S
// is given, the assembly goes to %g.s and %V follows.
#define CXX_HEADER_OUTPUT                                                      \
  "%{!fsyntax-only:%{!S:-o %g.s} %{!o*:--output-pch %w%i.zph}"                 \
  "%W{o*:--output-pch %w%*}%{!S:%V}}"

// FORM selects the source form, and EXT is the suffix of the file named by -cpp=. CPP_COND_OPEN
// and CPP_COND_CLOSE wrap that part, so the f77 and f95 rows preprocess only with -cpp, while the
// cpp-input rows always do. -nocpp turns it off in both.
#define F_LIKE(FORM, EXT, CPP_COND_OPEN, CPP_COND_CLOSE, E_CHECK)              \
  E_CHECK "praxftn %i " FORM " " CPP_COND_OPEN "%{!nocpp:-cpp=%g." EXT         \
          " %(cpp_options) %(cpp_debug_options)}" CPP_COND_CLOSE               \
          " %(praxc_options) %{J*}"                                            \
          " %{!nostdinc:-fintrinsic-modules-path finclude%s}"                  \
          " %{!fsyntax-only:%{!E:%(invoke_as)}}"

// -E is accepted only together with -cpp.
#define F_E_CHECK "%{E:%{!cpp:%equillan does not support -E without -cpp}} "

// A row whose spec starts with '#' is returned by find_compiler itself rather than forwarded. Its
// fourth and fifth fields stay 0.
#define MISSING(SUFFIX, NAME)                                                  \
  {                                                                            \
    SUFFIX, "#" NAME, nullptr, 0, 0                                            \
  }
// A spec "@LANG" makes find_compiler forward to find_language, which looks for the row whose
// suffix is "@LANG".
#define ALIAS(SUFFIX, LANG)                                                    \
  {                                                                            \
    SUFFIX, "@" LANG, nullptr, 0, 0                                            \
  }

// find_compiler and find_language scan from the last row to the first, so a later row wins. For
// example, ".cc" has a '#' row near the top and a c++ alias further down, and the alias is what a
// name ending in ".cc" finds. Rows that a spec file adds go after all of these and so override
// them. The all-null row ends the table.
const compiler_row builtin_compiler_rows[] = {
  MISSING (".m", "Objective-C"),
  MISSING (".mi", "Objective-C"),
  MISSING (".mm", "Objective-C++"),
  MISSING (".M", "Objective-C++"),
  MISSING (".mii", "Objective-C++"),
  MISSING (".cc", "C++"),
  MISSING (".cxx", "C++"),
  MISSING (".cpp", "C++"),
  MISSING (".cp", "C++"),
  MISSING (".c++", "C++"),
  MISSING (".C", "C++"),
  MISSING (".CPP", "C++"),
  MISSING (".ii", "C++"),
  MISSING (".ads", "Ada"),
  MISSING (".adb", "Ada"),
  MISSING (".f", "Fortran"),
  MISSING (".F", "Fortran"),
  MISSING (".for", "Fortran"),
  MISSING (".FOR", "Fortran"),
  MISSING (".ftn", "Fortran"),
  MISSING (".FTN", "Fortran"),
  MISSING (".fpp", "Fortran"),
  MISSING (".FPP", "Fortran"),
  MISSING (".f90", "Fortran"),
  MISSING (".F90", "Fortran"),
  MISSING (".f95", "Fortran"),
  MISSING (".F95", "Fortran"),
  MISSING (".f03", "Fortran"),
  MISSING (".F03", "Fortran"),
  MISSING (".f08", "Fortran"),
  MISSING (".F08", "Fortran"),
  MISSING (".r", "Ratfor"),
  {".go", "#Go", nullptr, 1, 0},
  {".d", "#D", nullptr, 1, 0},
  {".dd", "#D", nullptr, 1, 0},
  {".di", "#D", nullptr, 1, 0},
  MISSING (".mod", "Modula-2"),
  MISSING (".m2i", "Modula-2"),

  {".c", "@c", nullptr, 0, 1},
  {"@c", C_SPEC, nullptr, 0, 1},
  {"-",
   "%{!E:%e-E or -x required when input is from standard input}    "
   "%(trad_capable_cpp) %(cpp_options) %(cpp_debug_options)",
   nullptr, 0, 0},
  ALIAS (".h", "c-header"),
  {"@c-header", C_HEADER_SPEC, nullptr, 0, 0},
  ALIAS (".i", "cpp-output"),
  {"@cpp-output",
   "%{!M:%{!MM:%{!E:praxc -fpreprocessed %i %(praxc_options)"
   " %{!fsyntax-only:%(invoke_as)}}}}",
   nullptr, 0, 0},
  ALIAS (".s", "assembler"),
  {"@assembler",
   "%{!M:%{!MM:%{!E:%{!S:as %(asm_debug) %(asm_options) %i %A }}}}", nullptr, 0,
   0},
  ALIAS (".sx", "assembler-with-cpp"),
  ALIAS (".S", "assembler-with-cpp"),
  {"@assembler-with-cpp",
   "%(trad_capable_cpp) -lang-asm %(cpp_options) -fno-directives-only"
   " %{E|M|MM:%(cpp_debug_options)}"
   " %{!E:%{!M:%{!MM:-o %|.s |\n as %(asm_debug) %(asm_options) %m.s %A }}}",
   nullptr, 0, 0},

  ALIAS (".cc", "c++"),
  ALIAS (".cp", "c++"),
  ALIAS (".cxx", "c++"),
  ALIAS (".cpp", "c++"),
  ALIAS (".c++", "c++"),
  ALIAS (".C", "c++"),
  ALIAS (".CPP", "c++"),
  ALIAS (".H", "c++-header"),
  ALIAS (".hpp", "c++-header"),
  ALIAS (".hp", "c++-header"),
  ALIAS (".hxx", "c++-header"),
  ALIAS (".h++", "c++-header"),
  ALIAS (".HPP", "c++-header"),
  ALIAS (".tcc", "c++-header"),
  ALIAS (".hh", "c++-header"),
  {"@c++-header",
   CXX_LIKE ("%{fmodules-ts:-fmodule-header}", CXX_HEADER_OUTPUT), CPP_SPEC, 0,
   0},
  {"@c++-system-header",
   CXX_LIKE ("%{fmodules-ts:-fmodule-header=system}", CXX_HEADER_OUTPUT),
   CPP_SPEC, 0, 0},
  {"@c++-user-header",
   CXX_LIKE ("%{fmodules-ts:-fmodule-header=user}", CXX_HEADER_OUTPUT),
   CPP_SPEC, 0, 0},
  {"@c++", CXX_LIKE ("", CXX_OUTPUT), CPP_SPEC, 0, 0},
  ALIAS (".ii", "c++-cpp-output"),
  {"@c++-cpp-output",
   "%{!M:%{!MM:%{!E:praxcxx -fpreprocessed %i %(praxc_options) %2 " CXX_OUTPUT
   "}}}",
   nullptr, 0, 0},

  ALIAS (".F", "f77-cpp-input"),
  ALIAS (".FOR", "f77-cpp-input"),
  ALIAS (".FTN", "f77-cpp-input"),
  ALIAS (".fpp", "f77-cpp-input"),
  ALIAS (".FPP", "f77-cpp-input"),
  {"@f77-cpp-input", F_LIKE ("%{!ffree-form:-ffixed-form}", "fi", "", "", ""),
   nullptr, 0, 0},
  ALIAS (".f", "f77"),
  ALIAS (".for", "f77"),
  ALIAS (".ftn", "f77"),
  ALIAS (".fi", "f77"),
  {"@f77",
   F_LIKE ("%{!ffree-form:-ffixed-form}", "fi", "%{cpp:", "}", F_E_CHECK),
   nullptr, 0, 0},
  ALIAS (".F90", "f95-cpp-input"),
  ALIAS (".F95", "f95-cpp-input"),
  ALIAS (".F03", "f95-cpp-input"),
  ALIAS (".F08", "f95-cpp-input"),
  {"@f95-cpp-input", F_LIKE ("", "fii", "", "", ""), nullptr, 0, 0},
  ALIAS (".f90", "f95"),
  ALIAS (".f95", "f95"),
  ALIAS (".f03", "f95"),
  ALIAS (".f08", "f95"),
  ALIAS (".fii", "f95"),
  {"@f95", F_LIKE ("", "fii", "%{cpp:", "}", F_E_CHECK), nullptr, 0, 0},

  {"@lto", "praxwpo %(praxc_options) %i %{!fsyntax-only:%(invoke_as)}", nullptr,
   1, 0},

  ALIAS (".m", "objective-c"),
  {"@objective-c", OBJC_SPEC, nullptr, 0, 0},
  {"@objective-c-header", OBJC_HEADER_SPEC, nullptr, 0, 0},
  ALIAS (".mi", "objective-c-cpp-output"),
  {"@objective-c-cpp-output",
   "%{!M:%{!MM:%{!E:praxoc -fpreprocessed %i %(praxc_options)"
   " %{print-objc-runtime-info} %{gen-decls}"
   " %{!fsyntax-only:%(invoke_as)}}}}",
   nullptr, 0, 0},
  {"@objc-cpp-output",
   "%nobjc-cpp-output is deprecated; please use objective-c-cpp-output "
   "instead\n"
   "%{!M:%{!MM:%{!E:praxoc -fpreprocessed %i %(praxc_options)"
   " %{print-objc-runtime-info} %{gen-decls}"
   " %{!fsyntax-only:%(invoke_as)}}}}",
   nullptr, 0, 0},
  {nullptr, nullptr, nullptr, 0, 0},
};
// 100 rows; the terminating row is not counted.
const int builtin_compiler_count
  = (int) (sizeof builtin_compiler_rows / sizeof builtin_compiler_rows[0]) - 1;
static_assert (sizeof builtin_compiler_rows / sizeof builtin_compiler_rows[0]
                 == 101,
               "the compilers table has 100 rows");

// Built by copy_builtin_compilers, grown by add_compiler_row and freed by reset_spec_file_state.
// Whenever it is set, compiler_rows[compiler_count] is the all-null row.
compiler_row *compiler_rows;
int compiler_count;

// Copies the built-in rows and their terminator into heap storage that add_compiler_row can
// realloc. The strings stay shared with the built-in table.
void
copy_builtin_compilers ()
{
  compiler_count = builtin_compiler_count;
  compiler_rows = (compiler_row *) malloc_or_die ((compiler_count + 1)
                                                  * sizeof (compiler_row));
  memcpy (compiler_rows, builtin_compiler_rows,
          (compiler_count + 1) * sizeof (compiler_row));
}

// Takes over SUFFIX and SPEC. The realloc makes room for the new row plus a terminator, and both
// are zeroed, so the table stays null-ended. The realloc may move the table, which
// row_suffix_lengths notices by comparing addresses.
static void
add_compiler_row (const char *suffix, const char *spec)
{
  compiler_rows = (compiler_row *) realloc_or_die (
    compiler_rows, (compiler_count + 2) * sizeof (compiler_row));
  compiler_row *row = &compiler_rows[compiler_count++];
  memset (row, 0, 2 * sizeof (compiler_row));
  row->suffix = suffix;
  row->spec = spec;
}

// The language texts already reported as not recognized.
vec<const char *> unrecognized_languages;

// A LANGUAGE beginning with '*' gives null without a message. Rows are searched from the last, so
// a row added by a spec file wins over a built-in one. NAME is only used for the standard-input
// check.
static compiler_row *
find_language (const char *language, const char *name)
{
  if (language[0] == '*')
    return nullptr;
  for (int i = compiler_count; i-- > 0;)
    {
      const char *s = compiler_rows[i].suffix;
      if (s[0] == '@' && strcmp (s + 1, language) == 0)
        {
          compiler_row *row = &compiler_rows[i];
          // Standard input cannot be the input of a C or C++ precompiled header unless the run
          // only preprocesses.
          if (name && strcmp (name, "-") == 0
              && (strcmp (s, "@c-header") == 0
                  || strcmp (s, "@c++-header") == 0)
              && !preprocess_only)
            fatal_error (current_input_location,
                         "cannot use %<-%> as input filename for a "
                         "precompiled header");
          return row;
        }
    }
  // Every input after one "-x" shares its text: one report per "-x".
  for (const char *reported : unrecognized_languages)
    if (reported == language)
      return nullptr;
  // The text is remembered by its address, so an equal text at another address is reported again.
  unrecognized_languages.safe_push (language);
  error_at_current ("language %s not recognized", language);
  return nullptr;
}

// The suffix lengths of the rows and the last two bytes of their suffixes
// (the last one for suffixes of one byte), made again when the table
// changes: a link looks every object file up twice, and no suffix ends as
// an object file's name does.
static vec<size_t> row_suffix_length_table;
// The value of compiler_rows when the tables below were built. A realloc, or a new copy of the
// table, changes it and forces a rebuild.
static const compiler_row *row_suffix_lengths_of;
static bool suffix_last_bytes[256];
// One bit for each possible pair of final bytes: 65536 pairs fit in 8192 bytes.
static unsigned char suffix_last_pairs[65536 / 8];
static bool any_suffix_matches_all;

// The byte before END is shifted left by 8 and ORed with the last byte. For ".c", '.' (46) and 'c'
// (99) give 46*256+99 = 11875, which is bit 3 of byte 1484.
static unsigned
byte_pair (const char *end)
{
  return (unsigned) (unsigned char) end[-2] << 8 | (unsigned char) end[-1];
}

// False when no row's suffix can end the name of LENGTH bytes.
static bool
some_suffix_may_match (const char *name, size_t length)
{
  // A one-byte suffix is found by its last byte alone, a longer one by its last two bytes. For
  // "foo.o", no row's suffix is "o" and none ends in ".o", so the answer is false and
  // find_compiler looks at no row.
  if (any_suffix_matches_all || length == 0)
    return true;
  if (suffix_last_bytes[(unsigned char) name[length - 1]])
    return true;
  if (length < 2)
    return false;
  unsigned pair = byte_pair (name + length);
  return suffix_last_pairs[pair / 8] & (1u << (pair % 8));
}

// Rebuilds the lengths and the byte tables when compiler_rows has moved or its count has changed;
// otherwise it reuses them. The lengths it returns run parallel to compiler_rows.
static const size_t *
row_suffix_lengths ()
{
  if (row_suffix_lengths_of != compiler_rows
      || row_suffix_length_table.length () != (unsigned) compiler_count)
    {
      row_suffix_length_table.truncate (0);
      memset (suffix_last_bytes, 0, sizeof suffix_last_bytes);
      memset (suffix_last_pairs, 0, sizeof suffix_last_pairs);
      any_suffix_matches_all = false;
      for (int i = 0; i < compiler_count; i++)
        {
          const char *s = compiler_rows[i].suffix;
          size_t n = strlen (s);
          row_suffix_length_table.safe_push (n);
          if (n == 0)
            any_suffix_matches_all = true;
          else if (n == 1)
            suffix_last_bytes[(unsigned char) s[0]] = true;
          else
            {
              unsigned pair = byte_pair (s + n);
              suffix_last_pairs[pair / 8] |= (unsigned char) (1u << (pair % 8));
            }
        }
      row_suffix_lengths_of = compiler_rows;
    }
  return row_suffix_length_table.address ();
}

compiler_row *
find_compiler (const char *name, size_t length, const char *language)
{
  // The table is copied on first use, so lookups work even before prepare_specs has run.
  if (!compiler_rows)
    copy_builtin_compilers ();
  if (language)
    return find_language (language, name);
  const size_t *lengths = row_suffix_lengths ();
  if (!some_suffix_may_match (name, length))
    return nullptr;
  for (int i = compiler_count; i-- > 0;)
    {
      const char *s = compiler_rows[i].suffix;
      size_t n = lengths[i];
      bool match;
      // The "-" row matches only standard input itself. A suffix must be strictly shorter than the
      // name, so a name that is just ".c" matches no ".c" row while "a.c" does. An empty suffix
      // matches every non-empty name.
      if (s[0] == '-' && s[1] == '\0')
        match = strcmp (name, "-") == 0;
      else
        // The last byte first: most rows differ there, and a link names
        // every object file here twice.
        match = n < length && (n == 0 || name[length - 1] == s[n - 1])
                && strcmp (name + length - n, s) == 0;
      if (!match)
        continue;
      compiler_row *row = &compiler_rows[i];
      // A row whose spec does not start with '@' is the answer. An alias is resolved with no name,
      // so the standard-input check in find_language does not apply to it.
      if (row->spec[0] != '@')
        return row;
      return find_language (row->spec + 1, nullptr);
    }
  return nullptr;
}

// ---------------------------------------------------------------------
// Spec lists.

static void
chain_static_specs ()
{
  // Runs once, since later calls see spec_chain set. It links the 45 rows in table order, then the
  // asm_cpu_spec entry, whose value_ref points at its own value_holder; "asm_cpu_spec" is 12 bytes
  // long.
  if (spec_chain)
    return;
  for (int i = 0; i + 1 < static_spec_count; i++)
    static_specs[i].next = &static_specs[i + 1];
  extra_asm_cpu_spec.name = "asm_cpu_spec";
  extra_asm_cpu_spec.value_holder = asm_cpu_spec_value;
  extra_asm_cpu_spec.value_ref = &extra_asm_cpu_spec.value_holder;
  extra_asm_cpu_spec.name_length = 12;
  extra_asm_cpu_spec.default_value = asm_cpu_spec_value;
  static_specs[static_spec_count - 1].next = &extra_asm_cpu_spec;
  spec_chain = &static_specs[0];
}

// NAME need not end in a null. LENGTH bytes are compared, and the entry's length must equal
// LENGTH, so "asm" does not find "asm_final". Because define_spec looks a name up before creating
// it, no name appears twice.
spec_entry *
lookup_spec (const char *name, size_t length)
{
  for (spec_entry *sp = spec_chain; sp; sp = sp->next)
    if ((size_t) sp->name_length == length
        && strncmp (sp->name, name, length) == 0)
      return sp;
  return nullptr;
}

// A missing spec is created in front of the chain with an empty value. A value of "+" followed by
// a blank appends the rest, blank included: an old "-lc" and a value "+ -lm" give "-lc -lm". The
// previous value is freed only if it is owned; the new one is always owned.
void
define_spec (const char *name, const char *value, bool from_user_file)
{
  chain_static_specs ();
  size_t n = strlen (name);
  spec_entry *sp = lookup_spec (name, n);
  if (!sp)
    {
      sp = (spec_entry *) calloc_or_die (1, sizeof *sp);
      sp->name = strdup_or_die (name);
      sp->name_length = (int) n;
      sp->value_holder = "";
      sp->value_ref = &sp->value_holder;
      sp->next = spec_chain;
      spec_chain = sp;
    }
  const char *old = *sp->value_ref;
  char *fresh;
  if (value[0] == '+'
      && (value[1] == ' ' || value[1] == '\t' || value[1] == '\n'
          || value[1] == '\r' || value[1] == '\f' || value[1] == '\v'))
    fresh = concat_strings (old, value + 1, nullptr);
  else
    fresh = strdup_or_die (value);
  if (sp->owned_value)
    free (const_cast<char *> (old));
  *sp->value_ref = fresh;
  sp->from_user_file = from_user_file;
  sp->owned_value = true;
}

// Only for the variables of static_specs: ADDRESS must be one of their value_refs, or tovra_check
// fails. OWNED says whether VALUE is freed when it is later replaced or reset.
void
set_static_spec (const char **address, const char *value, bool owned)
{
  for (int i = 0; i < static_spec_count; i++)
    if (static_specs[i].value_ref == address)
      {
        if (static_specs[i].owned_value)
          free (const_cast<char *> (*address));
        *address = value;
        static_specs[i].owned_value = owned;
        return;
      }
  tovra_check (false);
}

// Appends to arg_obstack the library selection for one library spelling.
static void
append_libtovra_spec (const char *static_name, const char *eh_name)
{
  // For "-ltovra": with -static, -static-libtovra or -static-pie, it gives "-ltovra -ltovra_eh".
  // By default it gives -ltovra, then -ltovra_s between --push-state --as-needed and --pop-state.
  // With -shared-libtovra it gives -ltovra_s, followed by -ltovra unless -shared is also given.
  // The braces opened and closed balance at six each.
  obstack *o = &arg_obstack;
  obstack_append_string (o, "%{static|static-libtovra|static-pie:");
  obstack_append_string (o, static_name);
  obstack_append_byte (o, ' ');
  obstack_append_string (o, eh_name);
  obstack_append_string (o, "}%{!static:%{!static-libtovra:%{!static-pie:"
                            "%{!shared-libtovra:");
  obstack_append_string (o, static_name);
  obstack_append_string (o, " --push-state --as-needed -ltovra_s "
                            "--pop-state}%{shared-libtovra:-ltovra_s"
                            "%{!shared: ");
  obstack_append_string (o, static_name);
  obstack_append_string (o, "}}}}}");
}

void
init_builtin_specs ()
{
  if (verbose_flag)
    fputs ("Using built-in specs.\n", stderr);
  chain_static_specs ();

  // Rewrite "libtovra": -ltovra and libtovra.a%s become selections between
  // the static and the shared library.
  const char *p = libtovra_spec;
  // Only a whole word is replaced: "-ltovra" or "libtovra.a%s" at the start or after a space, and
  // followed by a space or the end. So "-ltovrax" is copied unchanged. The result is built on
  // arg_obstack.
  bool at_word_start = true;
  while (*p)
    {
      if (at_word_start && strncmp (p, "-ltovra", 7) == 0
          && (p[7] == ' ' || p[7] == '\0'))
        {
          append_libtovra_spec ("-ltovra", "-ltovra_eh");
          p += 7;
          continue;
        }
      if (at_word_start && strncmp (p, "libtovra.a%s", 12) == 0
          && (p[12] == ' ' || p[12] == '\0'))
        {
          append_libtovra_spec ("libtovra.a%s", "libtovra_eh.a%s");
          p += 12;
          continue;
        }
      at_word_start = *p == ' ';
      obstack_append_byte (&arg_obstack, *p++);
    }
  obstack_append_byte (&arg_obstack, '\0');
  libtovra_spec = (const char *) obstack_finish_object (&arg_obstack);
  // Every link that is not -static, or that is -static-pie, gets --eh-frame-hdr before the
  // target's options. The text is owned, so reset frees it.
  set_static_spec (&link_spec,
                   concat_strings ("%{!static|static-pie:--eh-frame-hdr} ",
                                   link_spec, nullptr),
                   true);
}

// Sets up the built-in specs when nothing has done so yet. Each spec is printed as "*name:", then
// its value and an empty line, in chain order: spec-file specs first, then the built-ins, then
// link_command.
void
print_all_specs ()
{
  if (!spec_chain)
    {
      setup_arg_buffers ();
      init_builtin_specs ();
    }
  for (spec_entry *sp = spec_chain; sp; sp = sp->next)
    printf ("*%s:\n%s\n\n", sp->name, *sp->value_ref);
  if (link_command_spec)
    printf ("*link_command:\n%s\n\n", link_command_spec);
}

// ---------------------------------------------------------------------
// Spec files.

struct user_spec_file
{
  user_spec_file *next;
  const char *name;
};
// The -specs= files in the order they were noted. user_spec_tail points at the last next field, so
// each append keeps that order.
static user_spec_file *user_spec_files;
static user_spec_file **user_spec_tail = &user_spec_files;

// NAME is kept, not copied, until reset_spec_file_state drops the node.
void
note_user_spec_file (const char *name)
{
  user_spec_file *node = (user_spec_file *) malloc_or_die (sizeof *node);
  node->next = nullptr;
  node->name = name;
  *user_spec_tail = node;
  user_spec_tail = &node->next;
}

// A spec file that includes itself (directly or through others) ends the
// run with a fatal error at this depth instead of overflowing the stack.
static int spec_file_depth;
// Counts the read_spec_file calls currently nested.
static const int max_spec_file_depth = 100;

// Reads PATH whole into new storage, as text with a null at the end. Any failure to open, stat or
// read it ends the run with a fatal error that names PATH.
static char *
load_spec_file (const char *path)
{
  // The open never waits (a FIFO without a writer would hold the run for
  // ever); only a regular file has the size that is read.
  int fd = open_without_waiting (path, O_RDONLY, 0);
  struct stat st;
  if (fd < 0 || fstat (fd, &st) < 0)
    {
      // errno is saved around close so that the message gives the failure of open or fstat.
      int saved = errno;
      if (fd >= 0)
        close (fd);
      errno = saved;
      fatal_error (current_input_location, "cannot read spec file %qs: %m",
                   path);
    }
  if (!S_ISREG (st.st_mode))
    {
      close (fd);
      fatal_error (current_input_location, "%s is not a regular file", path);
    }
  size_t size = (size_t) st.st_size;
  char *buffer = (char *) malloc_or_die (size + 1);
  size_t done = 0;
  while (done < size)
    {
      ssize_t n = read (fd, buffer + done, size - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          // A short read (the file shrank, or an error) is as fatal as a
          // failed one: a truncated spec file must not be half applied.
          if (n == 0)
            errno = EIO;
          int saved = errno;
          close (fd);
          errno = saved;
          fatal_error (current_input_location, "cannot read spec file %qs: %m",
                       path);
        }
      done += (size_t) n;
    }
  close (fd);
  buffer[size] = '\0';

  // Normalise line ends: a CR next to a LF goes, any other becomes a LF.
  char *text = (char *) malloc_or_die (size + 1);
  // "a\r\nb" and "a\n\rb" both give "a\nb", and "a\rb" also gives "a\nb". In "a\r\r\n", neither
  // neighbour of the first CR is a LF, so the result is "a\n\n", an empty line that ends a block.
  size_t k = 0;
  for (size_t i = 0; i < size; i++)
    {
      if (buffer[i] == '\r')
        {
          if ((i > 0 && buffer[i - 1] == '\n')
              || (i + 1 < size && buffer[i + 1] == '\n'))
            continue;
          text[k++] = '\n';
        }
      else
        text[k++] = buffer[i];
    }
  text[k] = '\0';
  free (buffer);
  return text;
}

// Skips blanks, newlines and '#' comments up to the next text. Three newlines in a row stop it at
// the second, and the "\n\n" left over ends a block at once: "*foo:\n\n\n*bar:" defines foo as
// empty. With a single empty line, as in "*foo:\n\n*bar:", the body of foo begins at "*bar:".
static const char *
skip_spec_whitespace (const char *p)
{
  for (;;)
    {
      if (p[0] == '\n' && p[1] == '\n' && p[2] == '\n')
        return p + 1;
      if (*p == '\n' || *p == ' ' || *p == '\t')
        p++;
      else if (*p == '#')
        {
          while (*p && *p != '\n')
            p++;
        }
      else
        return p;
    }
}

static bool
is_blank (char c)
{
  return c == ' ' || c == '\t';
}

static bool
is_letter (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "%include <file>" and "%include_noerr <file>" on the line from LINE to
// EOL, the keyword KLEN bytes long: the file is found along the start-file
// prefixes and read (a missing "_noerr" file is skipped).
static void
read_include_directive (const char *line, const char *eol, size_t klen,
                        bool noerr, ptrdiff_t offset, bool from_user_file)
{
  const char *q = line + klen;
  while (q < eol && is_blank (*q))
    q++;
  // The name is what lies between '<' and the '>' that must end the line, so "%include <x.specs>"
  // reads x.specs. A blank after the '>' makes the line malformed.
  if (*q != '<' || eol[-1] != '>' || eol - 1 <= q)
    fatal_error (current_input_location,
                 "specs %%include syntax malformed after "
                 "%td characters",
                 offset);
  char *name = save_string (q + 1, eol - 1 - (q + 1));
  // The file is searched for along the start-file prefixes. A plain %include whose file is not
  // found passes the bare name on, and load_spec_file ends the run if it cannot open it. Included
  // files are never main files, so their own % lines are directives.
  char *found = find_file_in_path (&startfile_search, name, R_OK, true);
  if (found || !noerr)
    read_spec_file (found ? found : name, false, from_user_file);
  else if (verbose_flag)
    fprintf (stderr, "could not find specs file %s\n", name);
  free (found);
  free (name);
}

// "%rename old new" on the line from P to EOL: the spec OLD moves to NEW
// and OLD becomes empty.
static void
read_rename_directive (const char *p, const char *eol, ptrdiff_t offset,
                       const char *path)
{
  // The 7 skips "%rename". Each name must start with a letter and runs to the next blank, and the
  // second name must end the line. So "%rename link old_link" moves the text of link to old_link.
  const char *q = p + 7;
  while (q < eol && is_blank (*q))
    q++;
  const char *n1 = q;
  if (!is_letter (*q))
    fatal_error (current_input_location,
                 "specs %%rename syntax malformed after "
                 "%td characters",
                 offset);
  while (q < eol && !is_blank (*q))
    q++;
  const char *n1_end = q;
  if (q >= eol)
    fatal_error (current_input_location,
                 "specs %%rename syntax malformed after "
                 "%td characters",
                 offset);
  while (q < eol && is_blank (*q))
    q++;
  const char *n2 = q;
  if (!is_letter (*q))
    fatal_error (current_input_location,
                 "specs %%rename syntax malformed after "
                 "%td characters",
                 offset);
  while (q < eol && !is_blank (*q))
    q++;
  if (q != eol)
    fatal_error (current_input_location,
                 "specs %%rename syntax malformed after "
                 "%td characters",
                 offset);
  char *old_name = save_string (n1, n1_end - n1);
  char *new_name = save_string (n2, eol - n2);
  chain_static_specs ();
  spec_entry *sp = lookup_spec (old_name, strlen (old_name));
  if (!sp)
    fatal_error (current_input_location,
                 "specs %s spec was not found to be renamed", old_name);
  // Renaming a spec to its own name only checks that it exists. The new entry gets a copy of the
  // value. The old entry stays in the chain with "" as its value, not owned, so a later block of
  // the same name defines it afresh.
  if (strcmp (old_name, new_name) != 0)
    {
      if (lookup_spec (new_name, strlen (new_name)))
        fatal_error (current_input_location,
                     "%s: attempt to rename spec %qs to already "
                     "defined spec %qs",
                     path, old_name, new_name);
      if (verbose_flag)
        fprintf (stderr, "rename spec %s to %s\n", old_name, new_name);
      define_spec (new_name, *sp->value_ref, sp->from_user_file);
      if (sp->owned_value)
        free (const_cast<char *> (*sp->value_ref));
      *sp->value_ref = "";
      sp->owned_value = false;
    }
  free (old_name);
  free (new_name);
}

// A "%" command line at P of the spec file TEXT (read from PATH); gives the
// end of its line.
static const char *
read_percent_directive (const char *text, const char *p, const char *path,
                        bool from_user_file)
{
  const char *eol = strchr (p, '\n');
  if (!eol)
    eol = p + strlen (p);
  ptrdiff_t offset = p - text;
  // OFFSET is where the line starts in TEXT, and the messages report it. Each keyword must be
  // followed by a space or tab, so "%includex" is an unknown command.
  if (strncmp (p, "%include_noerr", 14) == 0 && is_blank (p[14]))
    read_include_directive (p, eol, 14, true, offset, from_user_file);
  else if (strncmp (p, "%include", 8) == 0 && is_blank (p[8]))
    read_include_directive (p, eol, 8, false, offset, from_user_file);
  else if (strncmp (p, "%rename", 7) == 0 && is_blank (p[7]))
    read_rename_directive (p, eol, offset, path);
  else
    fatal_error (current_input_location,
                 "specs unknown %% command after %td characters", offset);
  return eol;
}

// The N bytes of a block body at BODY_START without its backslash-newline
// pairs and "#" comments (each up to its newline), in new storage.
static char *
clean_spec_body (const char *body_start, size_t n)
{
  // A backslash just before a newline is dropped along with the newline, joining the two lines. A
  // '#' anywhere in a line starts a comment, which is dropped up to its newline; the newline
  // stays. The result is never longer than N bytes.
  char *body = (char *) malloc_or_die (n + 1);
  size_t k = 0;
  for (size_t i = 0; i < n; i++)
    {
      if (body_start[i] == '\\' && i + 1 < n && body_start[i + 1] == '\n')
        {
          i++;
          continue;
        }
      if (body_start[i] == '#')
        {
          while (i < n && body_start[i] != '\n')
            i++;
          if (i < n)
            body[k++] = '\n';
          continue;
        }
      body[k++] = body_start[i];
    }
  body[k] = '\0';
  return body;
}

// Stores block NAME with BODY: "*name" defines a spec ("*link_command" the
// link command), any other name is a compilers-table row for that suffix.
static void
store_spec_block (char *name, char *body, bool from_user_file)
{
  // For a "*" name, NAME is freed. "*link_command" keeps BODY as the link command, while
  // define_spec copies BODY, which is then freed. Any other name keeps both NAME and BODY as a new
  // row (suffix and spec), which overrides earlier rows for that suffix.
  if (name[0] == '*')
    {
      if (strcmp (name, "*link_command") == 0)
        link_command_spec = body;
      else
        {
          define_spec (name + 1, body, from_user_file);
          free (body);
        }
      free (name);
    }
  else
    {
      // An empty name also becomes the link command. Its row's empty suffix matches every input
      // name.
      if (name[0] == '\0')
        link_command_spec = body;
      add_compiler_row (name, body);
    }
}

// A block at P of the spec file TEXT: "name:" then the body up to an empty
// line.  Gives the position after the body.
static const char *
read_spec_block (const char *text, const char *p, bool from_user_file)
{
  // The name runs up to ':' on its line, with blanks before the ':' trimmed; a line with no ':' is
  // fatal. The body starts after skip_spec_whitespace and runs to the first empty line, or to a
  // last newline at the end. Fewer than two bytes left there is fatal. Returns the position of the
  // newline or null that ended the body.
  const char *name_start = p;
  while (*p && *p != ':' && *p != '\n')
    p++;
  if (*p != ':')
    fatal_error (current_input_location,
                 "specs file malformed after %td characters",
                 (ptrdiff_t) (p - text));
  const char *name_end = p;
  while (name_end > name_start && is_blank (name_end[-1]))
    name_end--;
  char *name = save_string (name_start, name_end - name_start);
  p = skip_spec_whitespace (p + 1);
  if (!p[0] || !p[1])
    fatal_error (current_input_location,
                 "specs file malformed after %td characters",
                 (ptrdiff_t) (p - text));
  const char *body_start = p;
  while (*p && !(p[0] == '\n' && (p[1] == '\n' || p[1] == '\0')))
    p++;
  store_spec_block (name, clean_spec_body (body_start, p - body_start),
                    from_user_file);
  return p;
}

// In a MAIN_FILE, lines starting with '%' are read as blocks, so %include and %rename are
// directives only in other files. FROM_USER_FILE is recorded with every spec defined. During
// validation it lets a spec's switches be accepted even when they are not recognised.
void
read_spec_file (const char *path, bool main_file, bool from_user_file)
{
  if (verbose_flag)
    fprintf (stderr, "Reading specs from %s\n", path);
  // The depth is raised before reading and lowered after. A fatal error does not come back here.
  if (++spec_file_depth > max_spec_file_depth)
    fatal_error (current_input_location,
                 "spec file %qs includes itself too deeply", path);
  char *text = load_spec_file (path);
  const char *p = text;

  for (;;)
    {
      p = skip_spec_whitespace (p);
      if (!*p)
        break;
      // Each pass consumes one directive line or one block, then blank lines and comments are
      // skipped again.
      if (*p == '%' && !main_file)
        p = read_percent_directive (text, p, path, from_user_file);
      else
        p = read_spec_block (text, p, from_user_file);
    }

  if (!link_command_spec)
    fatal_error (current_input_location, "spec file has no spec for linking");
  spec_file_depth--;
}

// ---------------------------------------------------------------------
// Validation of switches that specs name.

static bool
validation_atom_char (char c)
{
  // The same characters that atom_char in spec-braces.cc accepts.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+'
         || c == '=' || c == ',' || c == '.' || c == '@';
}

static void validate_all_switches (const char *spec, bool from_user_file);

// Switches not yet marked while the specs are scanned for the switches they
// name: marking only ever sets the flag, so the scan can stop at 0 (every
// run scans the specs, and most are done long before the end).
static int switches_left_to_validate;

// Marks the switches named by the condition at P, which follows "%{", "%W{", "%@{" or "%<". A
// switch is marked only when it is recognised (or FROM_USER_FILE is set) and not yet accepted. A
// starred atom matches by prefix, a plain one the whole text: "m" matches only -m, while "m*" also
// matches -mabi=lp64.
const char *
mark_switches_validated (const char *p, bool from_user_file, bool braced)
{
  for (;;)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      if (*p == '!')
        p++;
      while (*p == ' ' || *p == '\t')
        p++;
      bool skip = false;
      // A term after '.' or ',' names a suffix or a language and marks nothing.
      if (*p == '.' || *p == ',')
        {
          skip = true;
          p++;
        }
      const char *atom = p;
      while (validation_atom_char (*p))
        p++;
      size_t len = p - atom;
      bool starred = false;
      if (*p == '*')
        {
          starred = true;
          p++;
        }
      while (*p == ' ' || *p == '\t')
        p++;
      if (!skip && len)
        for (int i = 0; i < switch_count; i++)
          {
            switch_record *sw = &switch_table[i];
            if (!(sw->recognised || from_user_file))
              continue;
            if (!sw->accepted && strncmp (sw->text, atom, len) == 0
                && (starred || sw->text[len] == '\0'))
              {
                sw->accepted = 1;
                if (switches_left_to_validate > 0)
                  switches_left_to_validate--;
              }
          }
      // For %< only the one atom is read, and the position after it is returned.
      if (!braced)
        return p;
      if (!*p)
        return p;
      char c = *p++;
      if (c == '&' || c == '|')
        continue;
      // A body is cut at the ';' or '}' of its level and scanned as a spec of its own, so switches
      // inside nested groups are marked too. A ';' leads on to the next alternative's condition.
      // After the body, the position after the '}' is returned.
      if (c == ':')
        {
          int level = 1;
          const char *body = p;
          while (*p && level > 0)
            {
              if (*p == '{')
                level++;
              else if (*p == '}')
                {
                  if (--level == 0)
                    break;
                }
              else if (*p == ';' && level == 1)
                break;
              p++;
            }
          char *copy = save_string (body, p - body);
          validate_all_switches (copy, from_user_file);
          free (copy);
          if (*p == ';')
            {
              p++;
              continue;
            }
          if (*p == '}')
            p++;
          return p;
        }
      return p;
    }
}

// Looks for "%{", "%<", "%W{" and "%@{" in SPEC. Any other directive byte is stepped over, so
// "%%{" is not taken as a group. The -1 undoes the loop's increment. The scan ends early once no
// switch is left unmarked.
static void
validate_all_switches (const char *spec, bool from_user_file)
{
  if (!spec)
    return;
  for (const char *p = spec; *p && switches_left_to_validate > 0; p++)
    {
      if (p[0] != '%')
        continue;
      if (p[1] == '{')
        p = mark_switches_validated (p + 2, from_user_file, true) - 1;
      else if (p[1] == '<')
        p = mark_switches_validated (p + 2, from_user_file, false) - 1;
      else if ((p[1] == 'W' || p[1] == '@') && p[2] == '{')
        p = mark_switches_validated (p + 3, from_user_file, true) - 1;
      else if (p[1])
        p++;
      if (!*p)
        break;
    }
}

// ---------------------------------------------------------------------
// Spec set-up.

static void
expand_suffix_spec (const char *spec, const char **result, const char *what)
{
  // A failed expansion leaves RESULT alone, and so does an expansion that gives no word. Exactly
  // one word becomes a new copy in RESULT; more than one word is an error.
  if (expand_spec_anew (spec, nullptr) != 0)
    return;
  if (arg_buffer.length () > 1)
    error_at_current ("spec failure: more than one argument to %<%s%>", what);
  else if (arg_buffer.length () == 1)
    *result = strdup_or_die (arg_buffer[0]);
}

// The spec files read before the self specs: "specs" from the start-file
// prefixes (or the built-in specs when there is none) and the installed
// target's specs file.
static void
read_standard_spec_files ()
{
  // A "specs" file found along the prefixes is read as the main file. When find_file_in_path gives
  // back "specs" itself, it counts as not found, and the built-ins are set up unless the chain
  // already exists.
  char *specs = find_file_in_path (&startfile_search, "specs", R_OK, true);
  if (specs && strcmp (specs, "specs") != 0)
    read_spec_file (specs, true, false);
  else if (!spec_chain)
    init_builtin_specs ();
  free (specs);
  {
    const char *installed = TOVRA_LIBDIR TOVRA_TARGET "/specs";
    // A readable installed specs file is read after either case.
    if (access (installed, R_OK) == 0)
      read_spec_file (installed, true, false);
  }
}

// The self specs of the target and of the options that imply -pthread.
static void
apply_builtin_self_specs ()
{
  // Turns a bare -fdump-final-insns into -fdump-final-insns=. and removes the original switch.
  apply_self_spec ("%{fdump-final-insns:-fdump-final-insns=.} "
                   "%<fdump-final-insns");
  // Target defaults: -mlittle-endian unless an endianness is given, and -mabi=lp64 unless some
  // -mabi is given. -march=native, -mcpu=native and -mtune=native are removed and replaced by what
  // local_cpu_detect gives. For -march=native the argument is "arch" when -mcpu or -mtune is also
  // given, and "cpu" otherwise.
  apply_self_spec (" %{!mbig-endian:%{!mlittle-endian:-mlittle-endian}} "
                   "%{!mabi=*:-mabi=lp64} %{march=native:%<march=native "
                   "%:local_cpu_detect(%{mcpu=*|mtune=*:arch;:cpu})} "
                   "%{mcpu=native:%<mcpu=native %:local_cpu_detect(cpu)} "
                   "%{mtune=native:%<mtune=native %:local_cpu_detect(tune)}");
  apply_self_spec ("");
  // -fopenacc, -fopenmp, or a -ftree-parallelize-loops value above 1 adds -pthread, as -formel-tm
  // does next; -fmultiflags is then removed.
  apply_self_spec ("%{fopenacc|fopenmp|%:gt(%{ftree-parallelize-loops=*:%*} "
                   "1): -pthread}");
  apply_self_spec ("%{formel-tm: -pthread}");
  apply_self_spec ("%<fmultiflags");
}

// The system-root suffixes and the system root's link spec.
static void
settle_sysroot_specs ()
{
  // The suffix is expanded unless its spec is empty or no_sysroot_suffix is set. With a system
  // root, the link spec is redefined to begin with %(sysroot_spec), so --sysroot=%R reaches the
  // linker.
  if (*sysroot_suffix_spec && !no_sysroot_suffix)
    expand_suffix_spec (sysroot_suffix_spec, &sysroot_suffix,
                        "SYSROOT_SUFFIX_SPEC");
  if (sysroot_path)
    {
      spec_entry *sp = lookup_spec ("link", 4);
      char *value
        = concat_strings ("%(sysroot_spec) ", *sp->value_ref, nullptr);
      define_spec ("link", value, false);
      free (value);
    }
  if (*sysroot_hdrs_suffix_spec)
    expand_suffix_spec (sysroot_hdrs_suffix_spec, &sysroot_headers_suffix,
                        "SYSROOT_HEADERS_SUFFIX_SPEC");
}

// The system start-file prefixes: from the startfile_prefix spec, or the
// standard ones for a native build or one with a system root.
static void
add_startfile_prefixes ()
{
  bool done = false;
  if (*startfile_prefix_spec)
    {
      // The blank ends the last word, so every word of the expansion is in arg_buffer. Each word
      // becomes a system start-file prefix.
      if (expand_spec_anew (startfile_prefix_spec, nullptr) == 0)
        {
          do_spec_1 (" ", 0, nullptr);
          for (unsigned i = 0; i < arg_buffer.length (); i++)
            insert_system_prefix (arg_buffer[i], "TOOLVEX");
          done = true;
        }
    }
  // Without the startfile_prefix spec, native builds and builds with a system root get the md
  // prefixes, /lib/ and /usr/lib/. Only native builds also get exec_prefix (or the library
  // directory) followed by the version suffix and "../../../".
  if (!done && (cross_compile_spec[0] == '0' || sysroot_path))
    {
      if (*md_startfile_prefix_spec)
        insert_system_prefix (md_startfile_prefix_spec, "TOVRA");
      if (*md_startfile_prefix_1_spec)
        insert_system_prefix (md_startfile_prefix_1_spec, "TOVRA");
      if (cross_compile_spec[0] == '0')
        {
          char *dir
            = concat_strings (exec_prefix ? exec_prefix : TOVRA_LIBDIR,
                              target_version_suffix, "../../../", nullptr);
          insert_search_prefix (&startfile_search, dir, nullptr, 1, 0, 1);
          free (dir);
        }
      insert_system_prefix ("/lib/", "TOOLVEX");
      insert_system_prefix ("/usr/lib/", "TOOLVEX");
    }
}

// -fcompare-debug: the switch sets of the first and the second compilation,
// each made by the compare-debug self spec.
static void
make_compare_debug_switch_sets ()
{
  switch_set first = {nullptr, 0, 0};
  if (!compare_debug_second)
    {
      // Set a copy aside; the self spec works on the table in use.
      switch_record *copy = (switch_record *) malloc_or_die (
        switch_capacity * sizeof (switch_record));
      // count + 1 records are copied, the slot past the last switch included.
      memcpy (copy, switch_table, (switch_count + 1) * sizeof *copy);
      int count_copy = switch_count, capacity_copy = switch_capacity;
      apply_self_spec ("%:compare-debug-self-opt()");
      first = {switch_table, switch_count, switch_capacity};
      switch_table = copy;
      switch_count = count_copy;
      switch_capacity = capacity_copy;
    }
  // The sign of compare_debug_mode is flipped, and -save-temps is turned off, while the second
  // compilation's set is made. In the first run the sign is then flipped back: [0] gets the first
  // set, [1] gets the second, and the first set is left in use. In the second run only this one
  // application takes place, on the table in use.
  compare_debug_mode = -compare_debug_mode;
  int saved_save_temps = save_temps_mode;
  save_temps_mode = 0;
  apply_self_spec ("%:compare-debug-self-opt()");
  save_temps_mode = saved_save_temps;
  if (!compare_debug_second)
    {
      compare_debug_switch_sets[1]
        = {switch_table, switch_count, switch_capacity};
      compare_debug_mode = -compare_debug_mode;
      compare_debug_switch_sets[0] = first;
      switch_table = first.table;
      switch_count = first.count;
      switch_capacity = first.capacity;
    }
}

// Every switch a spec can name is marked as validated.  Marking only sets
// flags, so the order of the specs does not change the result: the named
// specs and the link command come first, because they name the switches of
// most command lines (-c, -o, the target's -m options), and the long specs
// of the compilers table are often not needed at all.
static void
validate_spec_switches ()
{
  // Counts the switches not yet accepted; switches already accepted are not counted.
  switches_left_to_validate = 0;
  for (int i = 0; i < switch_count; i++)
    switches_left_to_validate += !switch_table[i].accepted;
  for (spec_entry *sp = spec_chain; sp; sp = sp->next)
    validate_all_switches (*sp->value_ref, sp->from_user_file);
  validate_all_switches (link_command_spec, false);
  for (int i = 0; i < compiler_count; i++)
    {
      validate_all_switches (compiler_rows[i].spec, false);
      validate_all_switches (compiler_rows[i].preprocessor_spec, false);
    }
}

// The options become switches first, since self specs read them. The standard spec files come
// before the built-in self specs. The start-file prefixes come before the -specs files, which are
// searched along them. The "self_spec" spec is applied only after every spec file has had the
// chance to redefine it. Validation and the multilib choice come last, on the final switches.
void
prepare_specs (unsigned count, decoded_option *options)
{
  process_command (count, options);
  // The table is copied afresh before any spec file adds rows.
  copy_builtin_compilers ();

  read_standard_spec_files ();
  apply_builtin_self_specs ();

  if (cross_compile_spec[0] == '0' && *md_exec_prefix_spec)
    insert_search_prefix (&exec_search, md_exec_prefix_spec, "TOVRA", 1, 0, 0);

  settle_sysroot_specs ();

  add_startfile_prefixes ();

  for (user_spec_file *u = user_spec_files; u; u = u->next)
    {
      char *found = find_file_in_path (&startfile_search, u->name, R_OK, true);
      read_spec_file (found ? found : u->name, false, true);
      free (found);
    }

  // Every entry named "self_spec" with a non-empty value is applied.
  for (spec_entry *sp = spec_chain; sp; sp = sp->next)
    if (strcmp (sp->name, "self_spec") == 0 && **sp->value_ref)
      apply_self_spec (*sp->value_ref);

  if (compare_debug_mode)
    make_compare_debug_switch_sets ();

  // The version suffix is added only after add_startfile_prefixes has built its directory from
  // exec_prefix.
  if (exec_prefix)
    exec_prefix = concat_strings (exec_prefix, target_version_suffix, nullptr);

  validate_spec_switches ();
  select_multilib_directory ();
}

// ---------------------------------------------------------------------
// Back to the start values (reset_driver_state).

void
reset_spec_file_state ()
{
  // Specs a spec file defined stand in front of the built-in ones.
  while (spec_chain && spec_chain != &static_specs[0])
    {
      // Each such entry owns its name and itself.
      spec_entry *sp = spec_chain;
      spec_chain = sp->next;
      if (sp->owned_value)
        free (const_cast<char *> (*sp->value_ref));
      free (const_cast<char *> (sp->name));
      free (sp);
    }
  // chain_static_specs links the static rows again on the next define_spec or init_builtin_specs.
  spec_chain = nullptr;
  for (int i = 0; i < static_spec_count; i++)
    {
      spec_entry &sp = static_specs[i];
      // Each value goes back to what was recorded before main; an owned text is freed first.
      if (sp.owned_value)
        free (const_cast<char *> (*sp.value_ref));
      *sp.value_ref = sp.default_value;
      sp.owned_value = false;
      sp.from_user_file = false;
    }
  if (extra_asm_cpu_spec.owned_value)
    free (const_cast<char *> (*extra_asm_cpu_spec.value_ref));
  // A value-initialized entry, filled in again when the chain is rebuilt.
  extra_asm_cpu_spec = spec_entry ();
  set_static_spec (&md_exec_prefix_spec, "", false);
  set_static_spec (&md_startfile_prefix_spec, "", false);
  set_static_spec (&md_startfile_prefix_1_spec, "", false);

  // Rows a spec file added follow the built-in ones; the table is copied
  // afresh on first use.  A block without a name is both a row and the
  // link command.
  for (int i = builtin_compiler_count; i < compiler_count; i++)
    {
      // Rows past the built-in count own their suffix and spec. A spec equal to link_command_spec
      // (an unnamed block) is left here and freed once, below.
      free (const_cast<char *> (compiler_rows[i].suffix));
      if (compiler_rows[i].spec != link_command_spec)
        free (const_cast<char *> (compiler_rows[i].spec));
    }
  free (compiler_rows);
  compiler_rows = nullptr;
  compiler_count = 0;
  // Releasing the lengths and clearing row_suffix_lengths_of makes the next lookup rebuild the
  // byte tables.
  row_suffix_length_table.release ();
  row_suffix_lengths_of = nullptr;
  if (link_command_spec != builtin_link_command_spec)
    free (const_cast<char *> (link_command_spec));
  link_command_spec = builtin_link_command_spec;

  free (const_cast<char *> (sysroot_suffix));
  free (const_cast<char *> (sysroot_headers_suffix));
  sysroot_suffix = sysroot_headers_suffix = nullptr;
  // Only the nodes are freed; the names were never copied.
  for (user_spec_file *u = user_spec_files; u;)
    {
      user_spec_file *next = u->next;
      free (u);
      u = next;
    }
  user_spec_files = nullptr;
  user_spec_tail = &user_spec_files;
  spec_file_depth = 0;
  // The reported languages are forgotten, so a later run reports them again.
  unrecognized_languages.release ();
}
