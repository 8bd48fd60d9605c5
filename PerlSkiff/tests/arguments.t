# How the subs check their arguments: the number of them, which first arguments count as an
# object (or as no object), and the exact croak texts.
use strict;
use warnings;

use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;

use PerlSkiff;
use SkiffSubs qw(@STATUS_SUBS @MEMBER_SUBS call_sub croaks_with);

my $skiff = PerlSkiffc::new_PerlSkiff();

# ---- usage ----
for my $case (@MEMBER_SUBS) {
    my ( $name, $count ) = @$case;
    my $usage =
      $count == 1
      ? "Usage: $name(PerlSkiff *);"
      : "Usage: $name(PerlSkiff *,session_id,entity_id);";
    for my $wrong ( $count - 1, $count + 1, $count == 3 ? 0 : 3 ) {
        my @arguments = ( $skiff, (1) x 3 )[ 0 .. $wrong - 1 ];
        croaks_with( sub { call_sub( $name, @arguments ) }, $usage, "$name with $wrong arguments" );
    }
}
croaks_with( sub { PerlSkiffc::new_PerlSkiff(1) }, 'Usage: new_PerlSkiff();',
    'new_PerlSkiff with an argument' );
croaks_with( sub { PerlSkiffc::delete_PerlSkiff() }, 'Usage: delete_PerlSkiff(PerlSkiff *);',
    'delete_PerlSkiff without arguments' );
croaks_with( sub { PerlSkiffc::delete_PerlSkiff( $skiff, $skiff ) },
    'Usage: delete_PerlSkiff(PerlSkiff *);', 'delete_PerlSkiff with two arguments' );

# ---- refused first arguments ----
{
    package Other;
    package ChildOfPerlSkiff;
    our @ISA = ('PerlSkiff');
    package TiedToHash;    # a tie whose object is a hash, not a scalar holding an address
    sub TIEHASH { return bless {}, shift }
}
my $undefined;
my $integer_seen_as_text = 5;
my $as_text = "$integer_seen_as_text";
tie my %tied_to_hash, 'TiedToHash';

my @refused = (
    [ 'a text',                         'abc' ],
    [ 'a numeric text',                 '0' ],
    [ 'a float',                        1.5 ],
    [ 'a variable holding no value',    $undefined ],
    [ 'an integer once used as text',   $integer_seen_as_text ],
    [ 'a hash reference',               {} ],
    [ 'an array reference',             [] ],
    [ 'a code reference',               sub { } ],
    [ 'an unblessed scalar reference',  \( my $address = 0 ) ],
    [ 'an object of another package',   bless( \( my $other = $$skiff ), 'Other' ) ],
    [ 'a hash object of another package', bless( {}, 'Other' ) ],
    [ 'an object of a subclass',        bless( \( my $child = $$skiff ), 'ChildOfPerlSkiff' ) ],
    [ 'a PerlSkiff array',              bless( [], 'PerlSkiff' ) ],
    [ 'a PerlSkiff code reference',     bless( sub { }, 'PerlSkiff' ) ],
    [ 'a PerlSkiff hash without a tie', bless( {}, 'PerlSkiff' ) ],
    [ 'a PerlSkiff hash tied to a hash object', bless( \%tied_to_hash, 'PerlSkiff' ) ],
);

my @object_subs = ( [ 'delete_PerlSkiff', 1 ], @MEMBER_SUBS );
for my $case (@refused) {
    my ( $what, $value ) = @$case;
    for my $sub (@object_subs) {
        my ( $name, $count ) = @$sub;
        my @ids = $count == 3 ? ( 1, 2 ) : ();
        croaks_with(
            sub { call_sub( $name, $value, @ids ) },
            "Type error in argument 1 of $name. Expected PerlSkiff.",
            "$name given $what"
        );
    }
}

# ---- null objects: a literal undef, or a scalar that only ever held an integer ----
my $zero    = 0;
my $counted = 1;
$counted += 41;
for my $name ( map { $_->[0] } @STATUS_SUBS ) {
    is( PerlSkiffc->can($name)->(undef), $name eq 'PerlSkiff_SkiffLoadStatus' ? 1 : 0,
        "$name(undef) answers" );
}
for my $null ( [ 'literal 0', 0 ], [ 'a variable holding 0', $zero ],
    [ 'an integer result', $counted ], [ 'a negative integer', -3 ] )
{
    my ( $what, $value ) = @$null;
    is_deeply( call_sub( 'PerlSkiff_SkiffLoadStatus', $value ), [1], "$what is a null object" );
    is_deeply( call_sub( 'PerlSkiff_StartWork', $value, 1, 2 ), ['""'],
        "$what answers a text" );
    is_deeply( call_sub( 'PerlSkiff_IsLMActViewFieldReadOnly', $value, 1, 2 ), [0],
        "$what answers a question" );
    is_deeply( call_sub( 'delete_PerlSkiff', $value ), [], "delete_PerlSkiff of $what does nothing" );
}
is( PerlSkiffc::PerlSkiff_StartWork( undef, 1, 2 ), '""', 'StartWork(undef, ...) answers' );
is_deeply( [ PerlSkiffc::delete_PerlSkiff(undef) ], [], 'delete_PerlSkiff(undef) does nothing' );
is_deeply( call_sub( 'PerlSkiff_GetContributors', undef, 1, 2 ), ['""'],
    'a literal undef passed on through @_ is still a null object' );

# ---- the registered second spelling and the tied-hash wrapper ----
my $spelled = PerlSkiffc::new_PerlSkiff();
bless $spelled, 'class PerlSkiff';
is( PerlSkiffc::PerlSkiff_SkiffLoadStatus($spelled), 1, 'an object blessed into "class PerlSkiff"' );
is_deeply( [ PerlSkiffc::delete_PerlSkiff($spelled) ], [], 'and it can be deleted' );

{
    package AddressHolder;    # the object interface's tie: its object refers to the address
    sub TIEHASH { my ( $class, $object ) = @_; my $address = $$object; return bless \$address, $class }
}
my $inner = PerlSkiffc::new_PerlSkiff();
tie my %wrapped, 'AddressHolder', $inner;
my $wrapper = bless \%wrapped, 'PerlSkiff';
for my $name ( map { $_->[0] } @STATUS_SUBS ) {
    ok( eval { call_sub( $name, $wrapper ); 1 }, "$name accepts a tied-hash wrapper" )
      or diag $@;
}
is( PerlSkiffc::PerlSkiff_RefreshLMProjectFromDPX( $wrapper, 1, 2 ), '""', 'a wrapper answers a text' );
tie my %other_wrapped, 'AddressHolder', $inner;
my $other_wrapper = bless \%other_wrapped, 'Other';
croaks_with( sub { PerlSkiffc::PerlSkiff_SkiffLoadStatus($other_wrapper) },
    'Type error in argument 1 of PerlSkiff_SkiffLoadStatus. Expected PerlSkiff.',
    'a tied-hash wrapper of another package' );
is_deeply( [ PerlSkiffc::delete_PerlSkiff($wrapper) ], [],
    'delete_PerlSkiff through the wrapper' );

# ---- get-magic runs once, before the check ----
{
    package CountingScalar;
    our $fetches = 0;
    sub TIESCALAR { my ( $class, $value ) = @_; return bless { value => $value }, $class }
    sub FETCH { $fetches++; return $_[0]{value} }
}
for my $case ( [ 'an object', $skiff, 1 ], [ 'a text', 'abc', 0 ], [ 'undef in a tie', undef, 0 ] ) {
    my ( $what, $value, $accepted ) = @$case;
    tie my $tied, 'CountingScalar', $value;
    local $CountingScalar::fetches = 0;
    my $ok = eval { PerlSkiffc::PerlSkiff_SkiffActualVersion($tied); 1 };
    is( !!$ok, !!$accepted, "a tied scalar holding $what is " . ( $accepted ? 'accepted' : 'refused' ) );
    is( $CountingScalar::fetches, 1, "a tied scalar holding $what is fetched once" );
}
{
    tie my $session, 'CountingScalar', 12;
    local $CountingScalar::fetches = 0;
    is( PerlSkiffc::PerlSkiff_StartWork( $skiff, $session, 7 ), '""', 'a tied session id' );
    is( $CountingScalar::fetches, 1, 'a tied session id is fetched once' );
}

PerlSkiffc::delete_PerlSkiff($skiff);
done_testing();
