/* Object and function macros whose replacements name themselves and each other. */
#define x y x
#define f(a) [f(a) x f(a)]
f(1)
done
