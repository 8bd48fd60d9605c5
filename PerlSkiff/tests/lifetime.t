# The life of an object: made by new_PerlSkiff, freed by delete_PerlSkiff and by nothing else.
# Under the address sanitizer a wrong free aborts the script, so each delete below that must
# free nothing is checked by the script living on.
use strict;
use warnings;

use FindBin;
use lib "$FindBin::Bin/lib";
use Test::More;

use PerlSkiff;
use SkiffSubs qw(@MEMBER_SUBS call_sub);

ok( !defined &PerlSkiff::DESTROY, 'no DESTROY: an object lives until it is deleted' );
ok( !PerlSkiff->can('DESTROY'), 'and none is inherited' );

my @objects = map { PerlSkiffc::new_PerlSkiff() } 1 .. 3;
my %addresses = map { $$_ => 1 } @objects;
is( scalar keys %addresses, 3, 'each object has its own address' );

my $skiff = shift @objects;
my $address = $$skiff;
is_deeply( [ PerlSkiffc::delete_PerlSkiff($skiff) ], [], 'delete_PerlSkiff answers an empty list' );
is( $$skiff, $address, 'the reference still holds the freed address' );
is_deeply( [ PerlSkiffc::delete_PerlSkiff($skiff) ], [], 'a second delete frees nothing' );
is_deeply( [ PerlSkiffc::delete_PerlSkiff( bless \( my $copy = $address ), 'PerlSkiff' ) ], [],
    'nor does a copy of the freed address' );

# Members never read their object, so a freed one still answers.
for my $case (@MEMBER_SUBS) {
    my ( $name, $count ) = @$case;
    ok( eval { call_sub( $name, $skiff, ( 1, 2 )[ 0 .. $count - 2 ] ); 1 },
        "$name answers for a deleted object" ) or diag $@;
}

# Forged addresses: an arbitrary number, and the live text buffer of a perl string.
my $victim = 'a string that must survive ' x 4;
my $buffer = unpack( 'J', pack( 'p', $victim ) );
for my $case ( [ 'an arbitrary number', 12345 ], [ "a perl string's buffer", $buffer ] ) {
    my ( $what, $forged_address ) = @$case;
    my $forged = bless \( my $held = $forged_address ), 'PerlSkiff';
    is( PerlSkiffc::PerlSkiff_SkiffLoadStatus($forged), 1, "a forged object at $what answers" );
    is_deeply( [ PerlSkiffc::delete_PerlSkiff($forged) ], [], "deleting $what frees nothing" );
}
is( $victim, 'a string that must survive ' x 4, 'the string is untouched' );
$victim .= 'and can still grow';
like( $victim, qr/grow\z/, 'and its buffer is still perl\'s' );

# The objects that were not deleted are still live and can be deleted once.
for my $object (@objects) {
    is( PerlSkiffc::PerlSkiff_SkiffLoadStatus($object), 1, 'a live object answers' );
    is_deeply( [ PerlSkiffc::delete_PerlSkiff($object) ], [], 'and is deleted' );
    is_deeply( [ PerlSkiffc::delete_PerlSkiff($object) ], [], 'once' );
}

done_testing();
