/* The lookup's oracle program, first unit: an always-inline function inside a noinline one,
 * statics of its own. */
static int counter;

static inline __attribute__((always_inline)) int twice(int x)
{
    counter += x;
    return x * 2 + counter;
}

__attribute__((noinline)) int outer(int x)
{
    int y = twice(x);
    if (y > 10)
        y = twice(y);
    return y + 1;
}

static __attribute__((noinline)) int helper(int v)
{
    return outer(v) * 3 + counter;
}

int entry_a(int v)
{
    return helper(v) + helper(v + 1);
}
