/* A comment
   over lines */ int a; // to the end
int/**/b; int c/* between */=/**/1;
int d = 1 / 2 /* slash then comment */ / 3;
// a line comment \
   continued by a splice
int e; /* x */ /* y */ int f;
int lo\
ng_name = 1\
2;
"string \
spliced" ;
x/**//**/y /**/ z
  indented   tokens	with	tabs
