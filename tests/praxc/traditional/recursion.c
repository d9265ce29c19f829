/* Object and function macros whose replacements name themselves, then plain text. */
#define self self + 1
#define loop(x) loop(x)
self
loop(2)
done
