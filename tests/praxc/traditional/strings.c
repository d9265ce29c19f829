/* A parameter named inside a string or character constant of the
   replacement is replaced too; quotes in the argument are escaped. */
#define str(x) "x"
#define chr(c) 'c'
#define both(a, b) "a and b" a
str(hello)
str("quoted" text)
chr(z)
both(one, two)
"str(not replaced)" 'x'
