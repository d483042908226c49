// The six-digit PIN as both PIN screens take it in: only ASCII digits, at
// most six, whatever was typed or pasted.

export const longueurPin = 6;

export function filtrerChiffresPin(saisie: string): string {
  return saisie.replace(/[^0-9]/g, '').slice(0, longueurPin);
}

export function estPinComplet(pin: string): boolean {
  return /^[0-9]{6}$/.test(pin);
}
