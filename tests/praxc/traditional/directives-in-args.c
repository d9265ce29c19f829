/* Puts #undef and #define lines inside a macro argument, then uses V. */
#define show(x) <x>
#define V 1
show(V
#undef V
#define V 2
+ V)
V
