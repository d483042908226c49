// The device's class and whether it behaves as a phone, measured again when the window is resized.
import { useEffect, useState } from 'preact/hooks';
import { classeAppareil, estTelephoneLike } from './preferences';
import type { ClasseAppareil } from './contexteShell';

export interface Gabarit {
  classe: ClasseAppareil;
  telephoneLike: boolean;
}

function mesurerGabarit(): Gabarit {
  const grossier = typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches;
  return { classe: classeAppareil(innerWidth), telephoneLike: estTelephoneLike(innerWidth, innerHeight, grossier) };
}

export function useGabarit(): Gabarit {
  const [gabarit, setGabarit] = useState(mesurerGabarit);
  useEffect(() => {
    const mesurer = () => setGabarit((avant) => {
      const apres = mesurerGabarit();
      return apres.classe === avant.classe && apres.telephoneLike === avant.telephoneLike ? avant : apres;
    });
    addEventListener('resize', mesurer);
    return () => removeEventListener('resize', mesurer);
  }, []);
  return gabarit;
}
