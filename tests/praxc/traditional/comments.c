#define CAT(a, b) a/**/b
#define LIMIT 10 /* the most */
CAT(x, y)
#if LIMIT/**/ > 5 /* true */
big LIMIT
#endif
a/* glued */b
