/* Operators and punctuators, packed and spaced, and the digraphs. */
int f(int a, int b, int *p) {
  a+++b; a---b; a+ +b; a- -b; a++ +b;
  a<<=b>>=1; a<<b>>b; a<=b>=a; a<b>a;
  a&&b||!a; a&b|b^~a; a&=b; a|=b; a^=b; a%=b; a/=b; a*=b;
  a==b!=a; p->x; p-- > p; a ? b : a; (a), [b], {a};
  a...b; a.b; a.5; a . 5; x.*y; a::b; a: :b; a<::b;
  <: :> <% %> %: %:%: %: % :
  a+=-b; a-=+b; a=-1; a=+1; a= =b; a==b;
  a # b ## c #d e##f
  @ `
  return a/ *p;
}
