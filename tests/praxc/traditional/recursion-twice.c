/* A function macro calling itself twice, once with an empty argument. */
#define f(a) f(a) f()
f(x)
done
